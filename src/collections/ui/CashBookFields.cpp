/*
 * Builds the masked date entry the cash book windows share, named so callers can report field
 * problems against it.
 */
#include "collections/ui/CashBookFields.h"

#include <QLineEdit>

namespace kadrela::collections::ui {

QLineEdit *dateField(QWidget *parent, const char *name, base::Date value)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setInputMask(QStringLiteral("99.99.9999"));
    e->setText(QString::fromStdString(value.toString()));
    e->setMaximumWidth(110);
    return e;
}

} // namespace kadrela::collections::ui
