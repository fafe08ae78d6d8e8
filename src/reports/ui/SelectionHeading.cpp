/*
 * Creates a bold, centred label two points larger than its default font, owned by parent under
 * Qt's rules.
 */
#include "reports/ui/SelectionHeading.h"

#include <QLabel>

namespace kadrela::reports::ui {

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace kadrela::reports::ui
