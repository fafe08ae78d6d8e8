#pragma once
// The main menu's entries of the cash desk besides "Incasari": "Registru de Casa", the
// list of cancelled documents and the accounting notes' summary.

#include "app/ui/Session.h"

namespace kadrela::app {
class MainWindow;
}

namespace kadrela::collections::ui {

void connectCashDeskActions(app::MainWindow &window, app::Session &session);

} // namespace kadrela::collections::ui
