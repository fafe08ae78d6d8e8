#pragma once
// The dialog "Cod clasificare": a claim group's name and its classification codes for
// natural and legal persons, as added or changed from the codes' window.

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace kadrela::storage {

struct CodeForm;

class CodeDialog : public QDialog {
    Q_OBJECT
public:
    // `store` runs on "&Memoreaza" with the typed texts and says whether the dialog closes.
    CodeDialog(const QString &title, bool nameLocked, std::function<bool(CodeForm &)> store, QWidget *parent = nullptr);

    QLineEdit *groupField() const { return m_group; }
    QLineEdit *naturalField() const { return m_natural; }
    QLineEdit *legalField() const { return m_legal; }
    QPushButton *saveButton() const { return m_save; }

private:
    QLineEdit *m_group = nullptr;
    QLineEdit *m_natural = nullptr;
    QLineEdit *m_legal = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace kadrela::storage
