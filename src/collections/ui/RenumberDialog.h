#pragma once
// "Modificare": the renumbering window of the receipt history. ReceiptHistory checks and
// stores the new date, series and number.

#include <QDialog>

#include <cstdint>
#include <memory>

#ifndef Q_MOC_RUN
#include "collections/receipt_history.h"
#endif

class QLineEdit;

namespace kadrela::app {
class QtInteraction;
} // namespace kadrela::app

namespace kadrela::collections::ui {

// "Modificare": the date, series and number of one document.
class RenumberDialog : public QDialog {
    Q_OBJECT
public:
    RenumberDialog(ReceiptHistory &history, const HistoryDocument &document, QWidget *parent = nullptr);
    ~RenumberDialog() override;
    QLineEdit *field(const QString &name) const;

private:
    void save();

    ReceiptHistory &m_history;
    int64_t m_idchit;
    std::unique_ptr<app::QtInteraction> m_ui;
    QLineEdit *m_date, *m_series, *m_number;
};

} // namespace kadrela::collections::ui
