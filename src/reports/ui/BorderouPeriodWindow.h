#pragma once
// The period of a borderou list ("Alegeti perioada").

#ifndef Q_MOC_RUN
#include "base/date.h"
#endif

#include <QDialog>

class QDateEdit;

namespace kadrela::reports::ui {

// "Alegeti perioada": "Incepand cu data" (Data0) and "terminand cu data" (Data1), both
// today when created; "Am ales" refuses a period that ends before it starts.
class BorderouPeriodWindow : public QDialog {
    Q_OBJECT
public:
    explicit BorderouPeriodWindow(QWidget *parent = nullptr);
    base::Date from() const;
    base::Date to() const;

private:
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
};

} // namespace kadrela::reports::ui
