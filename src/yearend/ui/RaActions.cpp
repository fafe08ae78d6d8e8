/*
 * Wires the agricultural register import into the main window in two ways. The first is a menu
 * handler that runs importFromArchive. The second is an RaAutoUpdater whose single-shot minute
 * timer calls tick, which asks decideAutoUpdate whether to run runAutoUpdate. In the manual path,
 * importArchive opens the choice window through a callback. A dry run shows RaReportWindow, and
 * accepting it runs importArchive again with the same options and the dry run's report text. Both
 * paths catch exceptions and show them to the person.
 */
#include "yearend/ui/RaActions.h"

#include "app/ui/MainWindow.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "storage/admin_lock.h"
#include "base/clock.h"
#include "register/patrimony_pages.h"
#include "storage/startup.h"
#include "yearend/ra_run.h"
#include "yearend/ui/RaChoiceWindow.h"
#include "yearend/ui/RaReportWindow.h"

#include <QApplication>
#include <QTimer>

namespace kadrela::yearend::ui {

RaAutoUpdater::RaAutoUpdater(app::MainWindow &window, app::Session &session)
    : QObject(&window), m_window(window), m_session(session), m_timer(new QTimer(this))
{
    // Single-shot, and tick starts it again only at its end, so a long update never lets ticks
    // pile up and the next minute counts from when the update finished.
    m_timer->setInterval(60 * 1000);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &RaAutoUpdater::tick);
}

void RaAutoUpdater::tick()
{
    m_timer->stop();
    // Whether a modal window is open is only passed on; decideAutoUpdate is where waiting for it
    // is decided.
    const bool modal = QApplication::activeModalWidget() != nullptr;
    const storage::Switches &switches = m_session.settings.switches;
    AutoTick decision = AutoTick::Stop;
    try {
        // Reads the switches, whether the database is local, the day of the last automatic update
        // from the data folder, and the current time. An exception from any of these falls to the
        // catch below, which makes the decision Wait.
        decision = decideAutoUpdate(switches, m_session.databaseIsLocal(), lastAutoUpdateDay(m_session.dataFolder()),
                                    base::Clock::now(), modal);
    } catch (const std::exception &) {
        decision = AutoTick::Wait; // the settings file is busy: the next tick reads it again
    }
    if (decision == AutoTick::Run) {
        // Counted before the run, so runs() also counts an update that then threw.
        ++m_runs;
        app::QtInteraction ui(&m_window);
        // Nothing may leave a timer's slot by an exception: it would end the program.
        try {
            // The first callback logs the person out only if someone is logged in. The second
            // opens the register only when openRegister has been set, so an empty one opens
            // nothing.
            runAutoUpdate(
                ui, m_session.folders(), switches.autoUpdateFolder, reg::pageDefaultsFrom(m_session.settings), false,
                storage::FiscalYear,
                [this] {
                    if (m_window.loggedIn())
                        m_window.logout();
                },
                [this] {
                    if (openRegister)
                        openRegister(&m_window);
                });
        } catch (const std::exception &e) {
            ui.error("Actualizare din RA", e.what());
        }
    }
    // Restarted whatever the decision, so after Stop, Wait or a shown error the next tick still
    // comes a minute later.
    m_timer->start();
}

void importFromArchive(QWidget *parent, app::Session &session)
{
    app::QtInteraction ui(parent);
    // Under the administrator lock the import is refused, with this title on the message, before
    // any file is asked for.
    if (storage::refusedUnderAdminLock(session.dataFolder(), ui, "Incarcare din Registrul Agricol 2010"))
        return;
    const auto archive = ui.chooseOpenFile("Incarcare din Registrul Agricol 2010", "Salvare Registru Agricol 2010|*.rg1");
    // No archive chosen ends the import with nothing done.
    if (!archive)
        return;
    const reg::PageDefaults defaults = reg::pageDefaultsFrom(session.settings);
    // Keeps the person's choice from the callback so the real run after a dry run can reuse its
    // options; it stays empty when the choice window is cancelled.
    std::optional<RaChoice> chosen;
    RaRun run = importArchive(
        ui, session.folders(), *archive,
        [&](int year, int count) -> std::optional<RaChoice> {
            RaChoiceWindow window(year, count, parent);
            if (window.exec() != QDialog::Accepted)
                return std::nullopt;
            chosen = RaChoice{window.options(), window.dryRun(), {}};
            return chosen;
        },
        defaults, storage::FiscalYear);
    if (run.outcome == RaRun::Outcome::DryRun) {
        RaReportWindow report(run.plan, true, parent);
        // Closing the dry run's report without "&Preia acum" ends here with nothing written.
        if (report.exec() != QDialog::Accepted)
            return;
        // The same archive and choice, for real: the plan is made again on the locked tables
        // and written only when it is what the dry run showed.
        const RaChoice real{chosen->options, false, reportText(run.plan)};
        // This callback ignores the year and count and returns the fixed real choice, so the
        // choice window is not shown a second time.
        run = importArchive(
            ui, session.folders(), *archive, [&](int, int) { return std::optional<RaChoice>(real); }, defaults,
            storage::FiscalYear);
    }
    // Only an Imported outcome shows the final report; any other ends silently here.
    if (run.outcome == RaRun::Outcome::Imported) {
        RaReportWindow report(run.plan, false, parent);
        report.exec();
    }
}

RaAutoUpdater *connectRaActions(app::MainWindow &window, app::Session &session,
                                std::function<void(QWidget *parent)> openRegister)
{
    // The handler captures raw pointers, so the window and the session must outlive the menu
    // entry.
    app::MainWindow *w = &window;
    app::Session *s = &session;
    window.setHandler(QStringLiteral("Preluare date din Duravova Redaduz 2010-2014"),
                      [w, s] {
                          try {
                              importFromArchive(w, *s);
                          } catch (const std::exception &e) {
                              app::QtInteraction(w).error("Preluare date", e.what());
                          }
                      });
    // The constructor parents it to the window, which then owns and deletes it; the returned
    // pointer carries no ownership.
    auto *updater = new RaAutoUpdater(window, session);
    updater->openRegister = std::move(openRegister);
    // The first tick comes a minute after wiring, not at once.
    updater->timer()->start();
    return updater;
}

} // namespace kadrela::yearend::ui
