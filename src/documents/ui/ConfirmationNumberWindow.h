/*
 * Declares the dialog that edits the next confirmation number. The dialog keeps the data folder it
 * was built with, and the number field and save button are exposed so callers can reach them.
 */
#pragma once
// "Stabileste numarul Confirmarii": sets the next confirmation number (CONFNR).

#include <QDialog>

#include <filesystem>

class QLineEdit;
class QPushButton;

namespace kadrela::documents::ui {

class ConfirmationNumberWindow : public QDialog {
    Q_OBJECT
public:
    ConfirmationNumberWindow(std::filesystem::path dataDir, QWidget *parent = nullptr);
    QLineEdit *numberField() const { return m_number; }
    QPushButton *saveButton() const { return m_save; }

private:
    void save();
    std::filesystem::path m_dataDir;
    QLineEdit *m_number = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace kadrela::documents::ui
