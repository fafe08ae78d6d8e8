#pragma once
// The confirmation of a summons' receipt, from the register of summonses.

#include <QDialog>

#ifndef Q_MOC_RUN
#include "base/date.h"
#endif

#include <cstdint>
#include <filesystem>

class QComboBox;
class QDateEdit;
class QPushButton;

namespace kadrela::documents::ui {

// "Confirmare": the date the debtor received the summons (at least two days after it was
// issued) and how ("POSTA", "INTERNET").
class SummonsConfirmWindow : public QDialog {
    Q_OBJECT
public:
    SummonsConfirmWindow(const std::filesystem::path &dataDir, int64_t idsom, const QString &who, base::Date issued,
                         QWidget *parent = nullptr);
    QDateEdit *dateField() const { return m_date; }
    QComboBox *kindField() const { return m_kind; }
    QPushButton *saveButton() const { return m_save; }

private:
    void save();

    std::filesystem::path m_dataDir;
    int64_t m_idsom;
    QDateEdit *m_date = nullptr;
    QComboBox *m_kind = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace kadrela::documents::ui
