#pragma once
// Small pieces the documents' windows share: the heading label, date fields in the
// program's format, conversions between Qt's dates and the program's, and the number a
// field holds.

#include "base/date.h"
#include "base/decimal.h"

#include <QDate>
#include <QDateEdit>
#include <QLabel>

class QLineEdit;

namespace kadrela::documents::ui {

QLabel *headingLabel(const QString &text, QWidget *parent);
// A date field "dd.MM.yyyy" with a calendar, named for the balloons.
QDateEdit *dateField(const QString &name, const base::Date &value, QWidget *parent);
base::Date toDate(const QDate &date);
QDate toQDate(const base::Date &date);
// The number typed in the field, or 0 when what it holds does not read as one.
double numberOf(const QLineEdit *field);
// An amount of money typed into the field (its validator writes "." before the decimals);
// 0 when empty.
base::Decimal amountOf(const QLineEdit *field);
inline QString qs(const std::string &utf8) { return QString::fromStdString(utf8); }

} // namespace kadrela::documents::ui
