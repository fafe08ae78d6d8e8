/*
 * Declares the period dialog, whose constructor flag decides whether the transfers option is
 * offered. from() and to() return the dates stored by the last accepted choice, and the field
 * accessors hand out the inputs themselves.
 */
#pragma once
// The window that chooses the period of a cash desk summary.

#include <QDialog>

#include <memory>

#ifndef Q_MOC_RUN
#include "base/date.h"
#endif

class QCheckBox;
class QLineEdit;

namespace kadrela::app {
class QtInteraction;
} // namespace kadrela::app

namespace kadrela::collections::ui {

// "Alegeti perioada".
class PeriodDialog : public QDialog {
    Q_OBJECT
public:
    PeriodDialog(bool offerTransfers, QWidget *parent = nullptr);
    ~PeriodDialog() override;
    base::Date from() const { return m_chosenFrom; }
    base::Date to() const { return m_chosenTo; }
    bool withTransfers() const;
    QLineEdit *fromField() const { return m_from; }
    QLineEdit *toField() const { return m_to; }
    QCheckBox *transfersField() const { return m_transfers; }

private:
    void choose();

    std::unique_ptr<app::QtInteraction> m_ui;
    QLineEdit *m_from, *m_to;
    QCheckBox *m_transfers;
    // Default-constructed dates until choose accepts a valid pair.
    base::Date m_chosenFrom, m_chosenTo;
};

} // namespace kadrela::collections::ui
