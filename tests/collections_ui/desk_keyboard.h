#pragma once
// The cashier's desk driven by keyboard, as the window tests of the desk and of a server
// workstation both drive it.

#include "collections/ui/CollectionWindow.h"
#include "collections/ui/OperareDialog.h"
#include "collections/ui/SearchWindow.h"
#include "ui_test_support.h"

#include <functional>

namespace kadrela::testing {

// Ends a collection typed at `desk`: Alt+O opens the confirmation, where `payer` is typed
// over the name shown and Alt+O confirms it; back at the desk, Esc returns to the search
// and Esc there ends the desk. `asItOpens` looks at the confirmation before anything is
// typed into it.
inline void confirmAndLeaveDesk(QWidget *desk, const QString &payer,
                                const std::function<void(collections::ui::OperareDialog *)> &asItOpens)
{
    whenModal<collections::ui::OperareDialog>([payer, asItOpens](collections::ui::OperareDialog *confirm) {
        activate(confirm);
        asItOpens(confirm);
        pressKey(Qt::Key_A, Qt::ControlModifier);
        typeText(payer);
        pressKey(Qt::Key_O, Qt::AltModifier);
    });
    pressKey(Qt::Key_O, Qt::AltModifier);
    whenModal<collections::ui::SearchWindow>([](collections::ui::SearchWindow *search) {
        activate(search);
        pressKey(Qt::Key_Escape);
    });
    activate(desk);
    pressKey(Qt::Key_Escape);
}

} // namespace kadrela::testing
