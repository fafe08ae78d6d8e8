#pragma once
// The entry fields the cash register book's windows share.

#ifndef Q_MOC_RUN
#include "base/date.h"
#endif

class QLineEdit;
class QWidget;

namespace kadrela::collections::ui {

// A date entry "zz.ll.aaaa" named name, holding value.
QLineEdit *dateField(QWidget *parent, const char *name, base::Date value);

} // namespace kadrela::collections::ui
