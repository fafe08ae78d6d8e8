#pragma once
// The user dialog "Utilizatori" of the users' administration: name, grade, identity
// document and the receipts' series and first number.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace kadrela::app {

class UserDialog : public QDialog {
    Q_OBJECT
public:
    // `modifying` locks the name and shows "Sterge parola".
    UserDialog(const QString &title, bool modifying, QWidget *parent = nullptr);

    QLineEdit *name() const { return m_name; }
    QComboBox *grade() const { return m_grade; }
    QLineEdit *identity() const { return m_identity; }
    QLineEdit *series() const { return m_series; }
    QLineEdit *firstNumber() const { return m_number; }
    QCheckBox *clearPassword() const { return m_clearPassword; }
    QPushButton *saveButton() const { return m_save; }

private:
    QLineEdit *m_name = nullptr;
    QComboBox *m_grade = nullptr;
    QLineEdit *m_identity = nullptr;
    QLineEdit *m_series = nullptr;
    QLineEdit *m_number = nullptr;
    QCheckBox *m_clearPassword = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace kadrela::app
