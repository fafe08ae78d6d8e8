#pragma once
// The bold centred heading over the selection windows of the lists.

#include <QString>

class QLabel;
class QWidget;

namespace kadrela::reports::ui {

QLabel *heading(const QString &text, QWidget *parent);

} // namespace kadrela::reports::ui
