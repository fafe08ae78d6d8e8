#pragma once
// The main menu's "Incasari": the household search, the collection window of each household
// chosen, back to the search until the cashier gives up.

#include "app/ui/Session.h"

class QWidget;

namespace kadrela::collections::ui {

void runCashierDesk(QWidget *parent, app::Session &session);

} // namespace kadrela::collections::ui
