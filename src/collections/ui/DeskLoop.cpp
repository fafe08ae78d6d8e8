/*
 * Runs the cashier's loop. One search window is reused for every round. Each household chosen gets
 * its own collection window, which is destroyed when it closes, and then the search comes back.
 */
#include "collections/ui/DeskLoop.h"

#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "collections/ui/CollectionWindow.h"
#include "collections/ui/SearchWindow.h"

namespace kadrela::collections::ui {

void runCashierDesk(QWidget *parent, app::Session &session)
{
    app::QtInteraction ui(parent);
    app::runOperation(ui, "Incasari", [&] {
        SearchWindow window(session.dataFolder(), parent);
        // Only leaving the search without accepting ends the loop. An exception, such as the one
        // thrown for a missing household, also leaves the loop, through runOperation.
        for (;;) {
            window.prepare();
            if (window.exec() != QDialog::Accepted)
                return;
            CollectionWindow desk(session, window.chosen().idgos, window.chosen().satul, parent);
            // When another workstation holds the household, its message has already been shown,
            // and the loop returns to the search.
            if (desk.opened())
                desk.exec();
        }
    });
}

} // namespace kadrela::collections::ui
