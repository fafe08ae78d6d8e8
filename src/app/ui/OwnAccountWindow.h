/*
 * Declares the modal account dialog. It holds the Session by reference and exposes its three
 * fields and its save button to callers.
 */
#pragma once
// "Contul meu": the logged-in user's new password (typed twice) and identity document.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kadrela::app {

struct Session;

class OwnAccountWindow : public QDialog {
    Q_OBJECT
public:
    explicit OwnAccountWindow(Session &session, QWidget *parent = nullptr);

    QLineEdit *newPassword() const { return m_newPassword; }
    QLineEdit *verifyPassword() const { return m_verifyPassword; }
    QLineEdit *identity() const { return m_identity; }
    QPushButton *saveButton() const { return m_save; }

private:
    void save();

    // A reference, so the Session must outlive the dialog.
    Session &m_session;
    QLineEdit *m_newPassword = nullptr;
    QLineEdit *m_verifyPassword = nullptr;
    QLineEdit *m_identity = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace kadrela::app
