/*
 * Wires the register menu entries of the main window to handlers that ask for the households in
 * the selection window and then run the list as a stoppable long operation. The roll register is
 * either painted page by page to the default printer or exported into one workbook. The matricol
 * register is computed for the chosen kind and then written. Every handler goes through
 * askHouseholds, which loads the localities under a short operation first and returns nothing when
 * that fails or the dialog is cancelled.
 */
#include "reports/ui/RegisterListActions.h"

#include "app/ui/MainWindow.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "collections/print/document_painter.h"
#include "collections/print/roll_page_painter.h"
#include "collections/roll_page.h"
#include "reports/household_lists.h"
#include "reports/matricol_register.h"
#include "reports/roll_register.h"
#include "reports/ui/ListRunner.h"
#include "reports/ui/RollSelectionWindow.h"
#include "storage/startup.h"

#include <QPrinter>

namespace kadrela::reports::ui {

namespace {

// The selection window with the register's heading; nothing when cancelled.
std::optional<RegisterSelection> askHouseholds(app::MainWindow *w, app::Session *s, const QString &heading,
                                               bool matricol, bool *withoutPatrimony = nullptr)
{
    std::vector<std::string> localities;
    app::QtInteraction ui(w);
    // The localities are read before the dialog opens; when the read does not succeed, no dialog
    // is shown.
    if (!app::runOperation(ui, "Listare", [&] { localities = listLocalities(s->dataFolder()); }))
        return std::nullopt;
    // Only the matricol register gets a check box caption and the person type. The roll register's
    // check box therefore stays hidden, and no date is passed, so the date field is hidden for
    // both.
    RollSelectionWindow dialog(localities,
                               {heading, matricol ? QStringLiteral("Inclusiv gospodariile fara patrimoniu") : QString(),
                                matricol, std::nullopt},
                               w);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    RegisterSelection selection;
    selection.locality = dialog.locality();
    selection.firstRol = dialog.firstRol();
    selection.lastRol = dialog.lastRol();
    if (matricol)
        selection.personType = personTypeFromChoice(dialog.personType());
    // Only the matricol caller passes this pointer; the roll register leaves it null and the box
    // is ignored.
    if (withoutPatrimony)
        *withoutPatrimony = dialog.checked();
    return selection;
}

// "Listare directa": after the question, every page to the default printer, one after
// another; Esc stops between two pages.
void printRolls(app::MainWindow *w, app::Session *s)
{
    const auto selection = askHouseholds(w, s, QStringLiteral("Registrul de ROL"), false);
    if (!selection)
        return;
    app::QtInteraction ui(w);
    std::optional<std::vector<RegisterHousehold>> households;
    // The households are selected before the long run so that their count can go into the
    // confirmation. A failed selection, no result or a refused confirmation all end here with
    // nothing printed.
    if (!app::runOperation(ui, "Selectare ROL-uri",
                           [&] { households = selectRollRegister(ui, s->dataFolder(), *selection); })
        || !households || !confirmRollPrinting(ui, households->size()))
        return;
    // The date is taken once, so every page of the run carries the same day.
    const auto today = base::Date::today();
    runLongList(w, *s, "Listare ROL-uri", "Listare ROL-uri...", [&](const ListContext &c, const ListProgress &p) {
        QPrinter printer(QPrinter::HighResolution);
        if (!printer.isValid())
            throw std::runtime_error("Imprimanta nu este pregatita sau nu este instalata!");
        collections::print::setA4(printer);
        printer.setDocName(QStringLiteral("Registrul de ROL"));
        // The continue callback steps once per call, so the bar's maximum is the household count.
        p.ui->progressSetMaximum(static_cast<int>(households->size()));
        collections::print::paintRollPages(
            printer, households->size(),
            [&](size_t i) { return collections::buildRollPage(c.dataDir, (*households)[i].idgos, storage::FiscalYear, today); },
            [&] {
                // Stopped: nothing of the run goes to the printer.
                if (p.cancelled()) {
                    // abort drops what this print job has queued so far. ListCancelled then makes
                    // runLongList clear the file and tell nothing.
                    printer.abort();
                    throw ListCancelled();
                }
                p.ui->progressStep();
                return true;
            });
        // An empty path means there is no file to open after printing.
        return std::filesystem::path();
    });
}

void exportRolls(app::MainWindow *w, app::Session *s)
{
    const auto selection = askHouseholds(w, s, QStringLiteral("Registrul de ROL"), false);
    if (!selection)
        return;
    runLongList(w, *s, "Registrul de ROL", "Listare ROL-uri...", [&](const ListContext &c, const ListProgress &p) {
        // Unlike printRolls, this handler selects inside the long operation, on the worker's
        // interaction; a null result writes nothing.
        const auto households = selectRollRegister(*c.ui, c.dataDir, *selection);
        if (!households)
            return std::filesystem::path();
        const auto file = listResultFile(*s, "ROL");
        const auto totals = exportRollRegister(c, storage::FiscalYear, base::Date::today(), *households, file, p);
        // The workbook is opened only when the first total is above zero; a first total of 0
        // returns an empty path.
        return totals.totals.front().second > 0 ? totals.file : std::filesystem::path();
    });
}

void matricol(app::MainWindow *w, app::Session *s, MatricolKind kind)
{
    MatricolSelection selection;
    // The without-patrimony flag is filled through the pointer while the dialog is read.
    const auto households = askHouseholds(w, s, QStringLiteral("Registrul Matricol"), true, &selection.withoutPatrimony);
    if (!households)
        return;
    selection.households = *households;
    // Only the cumulated kind gets the plural title.
    const std::string title = kind == MatricolKind::Cumulated ? "Listare Matricole" : "Listare Matricola";
    runLongList(w, *s, title, "Calculez Matricole...", [&](const ListContext &c, const ListProgress &p) {
        const auto sheet = matricolRegister(*c.ui, c.dataDir, kind, selection, p);
        if (!sheet)
            return std::filesystem::path();
        // The result name is taken only once a sheet exists, so a null sheet never needs a free
        // name and cannot fail for lack of one.
        return writeMatricolRegister(c, *sheet, listResultFile(*s, "Matricola"), p).file;
    });
}

} // namespace

void connectRegisterListActions(app::MainWindow &window, app::Session &session)
{
    // The handlers capture raw pointers, so window and session must outlive them.
    app::MainWindow *w = &window;
    app::Session *s = &session;
    window.setHandler(QStringLiteral("Listare directa"), [w, s] { printRolls(w, s); });
    window.setHandler(QStringLiteral("Export in Excel"), [w, s] { exportRolls(w, s); });
    window.setHandler(QStringLiteral("Terenuri"), [w, s] { matricol(w, s, MatricolKind::Land); });
    window.setHandler(QStringLiteral("Locuinte - Anexe"), [w, s] { matricol(w, s, MatricolKind::Buildings); });
    window.setHandler(QStringLiteral("Mijloace de transport"), [w, s] { matricol(w, s, MatricolKind::Vehicles); });
    window.setHandler(QStringLiteral("Cumulat"), [w, s] { matricol(w, s, MatricolKind::Cumulated); });
}

} // namespace kadrela::reports::ui
