/*
 * Binds the collection-list entries of the main window to handlers that gather choices, compute a
 * list and write it to an .xls file. Most handlers first read the localities under runOperation,
 * then ask for a selection in a dialog. Each handler then passes a lambda to runList, which runs
 * it on a worker with progress and opens the written file if a path comes back. The lambdas
 * capture the session pointer and a copy of the selection, so the session has to outlive the
 * handlers. File names come from base::workingName in the application folder; when no free name
 * exists, an exception is thrown inside the worker.
 */
#include "reports/ui/CollectionListActions.h"

#include "app/ui/BackgroundOperation.h"
#include "app/ui/MainWindow.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "base/files.h"
#include "reports/collection_lists.h"
#include "reports/household_lists.h"
#include "reports/ui/CollectionSelectionWindow.h"
#include "reports/ui/RollSelectionWindow.h"
#include "storage/progress_scope.h"
#include "storage/startup.h"

#include <stdexcept>

namespace kadrela::reports::ui {

namespace {

std::filesystem::path listFile(const std::filesystem::path &folder, const char *stem)
{
    // An empty path means workingName found no free name; the message then names the stem, for
    // example "Ramas.xls".
    auto file = base::workingName(folder, stem, ".xls");
    if (file.empty())
        throw std::runtime_error(std::string("Nu exista un nume liber pentru lista ") + stem + ".xls!");
    return file;
}

// Runs the list on a worker thread with the progress window, then opens what it wrote.
void runList(QWidget *owner, const std::string &title,
             const std::function<std::optional<std::filesystem::path>(storage::Interaction &)> &list)
{
    // The file is opened only when runOperation reports success and the list returned a path; a
    // list that returns nullopt writes nothing to open.
    app::QtInteraction ui(owner);
    std::optional<std::filesystem::path> written;
    // written is captured by reference, so the worker's result is visible to the check that
    // follows.
    if (app::runOperation(ui, title, [&] { app::runInBackground(ui, [&](storage::Interaction &worker) {
                                                  written = list(worker);
                                              }); })
        && written)
        ui.openWithAssociatedProgram(*written);
}

void arrears(app::MainWindow *w, app::Session *s, bool credits)
{
    // credits chooses both the word in the titles and the flag in the selection: false gives
    // "Ramasite", true gives "Plusuri".
    const QString word = credits ? QStringLiteral("Plusuri") : QStringLiteral("Ramasite");
    std::vector<std::string> localities;
    app::QtInteraction ui(w);
    // The localities are read before the dialog opens; if that read fails, no dialog is shown.
    if (!app::runOperation(ui, "Listare", [&] { localities = listLocalities(s->dataFolder()); }))
        return;
    RollSelectionWindow dialog(localities,
                               {QStringLiteral("Lista cu ") + word, QStringLiteral("Excludem ROL-urile fara ") + word,
                                false, std::nullopt},
                               w);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ArrearsSelection selection;
    selection.credits = credits;
    selection.locality = dialog.locality();
    selection.firstRol = dialog.firstRol();
    selection.lastRol = dialog.lastRol();
    selection.exclude = dialog.checked();
    // The title uses the lowercased word, e.g. "Lista cu ramasite". The selection is captured by
    // value for the worker.
    runList(w, "Lista cu " + word.toLower().toStdString(), [s, selection](storage::Interaction &worker) {
        // The file name is taken before arrearsList runs, so a missing free name stops the list
        // before it is computed.
        const auto file = listFile(s->applicationFolder, "Ramas");
        const auto totals = arrearsList(worker, s->dataFolder(), storage::FiscalYear, selection, file);
        // When arrearsList returns no totals, no path is returned and nothing is opened.
        return totals ? std::optional(totals->file) : std::nullopt;
    });
}

void detailed(app::MainWindow *w, app::Session *s)
{
    std::vector<std::string> localities;
    app::QtInteraction ui(w);
    if (!app::runOperation(ui, "Lista de incasat", [&] { localities = listLocalities(s->dataFolder()); }))
        return;
    CollectionSelectionWindow dialog(localities, w);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The selection is copied out of the dialog so the worker lambda can carry it by value.
    const CollectionSelection selection = dialog.selection();
    runList(w, "Lista de incasat", [s, selection](storage::Interaction &worker) {
        const auto file = listFile(s->applicationFolder, "DeIncasat");
        const auto totals = collectionList(worker, s->dataFolder(), storage::FiscalYear, selection, file);
        return totals ? std::optional(totals->file) : std::nullopt;
    });
}

} // namespace

void connectCollectionListActions(app::MainWindow &window, app::Session &session)
{
    app::MainWindow *w = &window;
    app::Session *s = &session;
    // Handlers are keyed by the menu text; both arrears entries share one function and differ only
    // in the credits flag.
    window.setHandler(QStringLiteral("Lista cu Ramasite"), [w, s] { arrears(w, s, false); });
    window.setHandler(QStringLiteral("Lista cu Plusuri"), [w, s] { arrears(w, s, true); });
    window.setHandler(QStringLiteral("Detaliata"), [w, s] { detailed(w, s); });
    window.setHandler(QStringLiteral("Rezumat"), [w, s] {
        runList(w, "Lista de incasat", [s](storage::Interaction &worker) {
            // Today is fixed once, so the computation and the written file use the same date.
            const base::Date today = base::Date::today();
            std::vector<SummaryRow> rows;
            {
                const storage::ProgressScope progress(worker, "Calculez Lista de incasat...");
                rows = collectionSummary(s->dataFolder(), storage::FiscalYear, today);
            }
            const auto file = listFile(s->applicationFolder, "Rap");
            writeCollectionSummary(worker, s->dataFolder(), s->applicationFolder, rows, today, file);
            // The summary always returns its file, so it is opened whenever the operation
            // succeeds.
            return std::optional(file);
        });
    });
    window.setHandler(QStringLiteral("Gradul de colectare impozite"), [w, s] {
        runList(w, "Gradul de colectare impozite", [s](storage::Interaction &worker) {
            std::vector<DegreeRow> rows;
            {
                const storage::ProgressScope progress(worker, "Calculez Matricola...");
                // The degree rows come from the data folder alone, with no date or fiscal year
                // passed in.
                rows = collectionDegree(s->dataFolder());
            }
            const auto file = listFile(s->applicationFolder, "Rap");
            // Today is read at writing time, after the rows are computed.
            writeCollectionDegree(worker, s->dataFolder(), s->applicationFolder, rows, base::Date::today(), file);
            return std::optional(file);
        });
    });
}

} // namespace kadrela::reports::ui
