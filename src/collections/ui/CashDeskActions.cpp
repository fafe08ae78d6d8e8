/*
 * Binds three main-menu captions to handlers. Each lambda captures raw pointers to the main window
 * and the session, so both must stay alive for as long as the handlers can run.
 */
#include "collections/ui/CashDeskActions.h"

#include "app/ui/MainWindow.h"
#include "collections/ui/CancelledReceiptsWindow.h"
#include "collections/ui/CashBookWindow.h"

namespace kadrela::collections::ui {

void connectCashDeskActions(app::MainWindow &window, app::Session &session)
{
    app::MainWindow *w = &window;
    app::Session *s = &session;
    window.setHandler(QStringLiteral("Registru de Casa"), [w, s] {
        CashBookWindow book(*s, w);
        // The cash book window is a local modal dialog, and exec runs only when its constructor
        // reported success.
        if (book.opened())
            book.exec();
    });
    window.setHandler(QStringLiteral("Chitante anulate"), [w, s] { openCancelledReceipts(w, *s); });
    window.setHandler(QStringLiteral("Centralizator compensari"), [w, s] { runCompensationSummary(w, *s); });
}

} // namespace kadrela::collections::ui
