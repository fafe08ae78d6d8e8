#pragma once
// "Adaugare gospodarie" / "Modificare gospodarie": the household's fields as the dialog shows
// them. "&Memoreaza" hands the form to the register (its checks, questions and statement);
// the dialog closes only when the register accepted it.

// moc cannot read <compare>, which the domain headers include; it needs none of their types.
#ifndef Q_MOC_RUN
#include "register/code_field.h"
#include "register/household_record.h"
#endif

#include <QDialog>
#include <QLineEdit>

#include <functional>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace kadrela::app {
class NumberField;
class UpperField;
}

namespace kadrela::reg::ui {

// The personal/company code field: read-only to ordinary typing, its keys handled by the
// code field's rules (digits at the caret, Backspace, Delete, navigation).
class CodeEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CodeEdit(QWidget *parent = nullptr);
    void setCode(const std::string &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void show(const CodeField &field);
    CodeField m_field;
};

class HouseholdDialog : public QDialog {
    Q_OBJECT
public:
    // accept: the register's add or modify of the filled form; true closes the dialog.
    // showNoIncreases: the "Fara majorari" field is shown (setting FARAMAJORARI).
    HouseholdDialog(reg::HouseholdDialog dialog, std::function<bool(reg::HouseholdDialog &)> accept,
                    bool showNoIncreases, QWidget *parent = nullptr);

    // The form as the fields hold it now.
    reg::HouseholdForm form() const;
    const reg::HouseholdDialog &dialog() const { return m_dialog; }

    QPushButton *saveButton() const { return m_save; }

private:
    void fill(const reg::HouseholdForm &form);
    void save();

    reg::HouseholdDialog m_dialog;
    std::function<bool(reg::HouseholdDialog &)> m_accept;
    QComboBox *m_locality = nullptr;
    app::UpperField *m_roll = nullptr;
    app::UpperField *m_name = nullptr;
    CodeEdit *m_code = nullptr;
    QComboBox *m_address = nullptr;
    QPlainTextEdit *m_remarks = nullptr;
    QComboBox *m_type = nullptr;
    QComboBox *m_noIncreases = nullptr;
    QCheckBox *m_scclad = nullptr, *m_sccc = nullptr, *m_scti = nullptr, *m_scauto = nullptr;
    app::NumberField *m_scte = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace kadrela::reg::ui
