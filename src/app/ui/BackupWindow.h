#pragma once
// "Salvare - Restaurare": saves the local database into an archive or restores it from one.

#include <QDialog>

class QPushButton;

namespace kadrela::app {

struct Session;

class BackupWindow : public QDialog {
    Q_OBJECT
public:
    explicit BackupWindow(Session &session, QWidget *parent = nullptr);

    QPushButton *saveButton() const { return m_save; }
    QPushButton *restoreButton() const { return m_restore; }

private:
    Session &m_session;
    QPushButton *m_save = nullptr;
    QPushButton *m_restore = nullptr;
};

} // namespace kadrela::app
