#pragma once
// "Salvare - Restaurare": saves the local database into an archive or restores it from one.
// Both run off the window's thread (BackgroundOperation.h): the progress window moves and
// the program repaints while a large data folder is packed or unpacked.

#include <QDialog>

#include <functional>

class QPushButton;

namespace kadrela::storage {
class Interaction;
enum class BackupOutcome;
} // namespace kadrela::storage

namespace kadrela::app {

struct Session;

class BackupWindow : public QDialog {
    Q_OBJECT
public:
    explicit BackupWindow(Session &session, QWidget *parent = nullptr);

    QPushButton *saveButton() const { return m_save; }
    QPushButton *restoreButton() const { return m_restore; }
    bool busy() const { return m_busy; }

public slots:
    void reject() override;

private:
    // Runs the operation in the background with the buttons held; returns its outcome.
    storage::BackupOutcome runHeld(const std::function<storage::BackupOutcome(storage::Interaction &)> &operation);

    Session &m_session;
    QPushButton *m_save = nullptr;
    QPushButton *m_restore = nullptr;
    bool m_busy = false;
};

} // namespace kadrela::app
