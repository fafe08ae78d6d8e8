#pragma once
// The window that adds or changes one manual operation of the cash register book. CashBook
// checks and stores it; the window reads the values and forwards them.

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifndef Q_MOC_RUN
#include "collections/cash_book.h"
#endif

class QComboBox;
class QLineEdit;

namespace kadrela::app {
class QtInteraction;
} // namespace kadrela::app

namespace kadrela::collections::ui {

// "Adaugare Operatiune" / "Modificare Operatiune".
class CashOperationDialog : public QDialog {
    Q_OBJECT
public:
    // With `line`, the window changes it; else it adds one. `save` stores the values and
    // returns whether they were accepted.
    CashOperationDialog(const QString &title, const std::vector<std::string> &texts, const CashOperation &initial,
                        std::function<bool(const CashOperation &)> save, QWidget *parent = nullptr);
    ~CashOperationDialog() override;
    QWidget *field(const QString &name) const;

private:
    void store();

    std::function<bool(const CashOperation &)> m_save;
    std::unique_ptr<app::QtInteraction> m_ui;
    QComboBox *m_text, *m_kind;
    QLineEdit *m_amount, *m_date;
};

} // namespace kadrela::collections::ui
