/*
 * Registers the menu handlers for borderouri and the related lists on the main window. Each
 * handler asks for its inputs in dialogs, then gives runLongList a lambda that gathers the data,
 * writes the file and returns its path. The window and the session are captured by pointer, so
 * both must outlive the handlers.
 */
#include "reports/ui/BorderouActions.h"

#include "app/ui/MainWindow.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "base/files.h"
#include "reports/borderou.h"
#include "reports/building_table.h"
#include "reports/exemption_list.h"
#include "reports/fines_list.h"
#include "reports/land_movements.h"
#include "reports/psi_paza.h"
#include "reports/ui/BorderouChoiceWindow.h"
#include "reports/ui/BorderouPeriodWindow.h"
#include "reports/ui/FineGroupWindow.h"
#include "reports/ui/ListRunner.h"
#include "reports/vehicle_lists.h"
#include "storage/startup.h"

#include <functional>

namespace kadrela::reports::ui {

namespace {

// Nothing when the period dialog is cancelled; from and to are read only after it is accepted.
std::optional<std::pair<base::Date, base::Date>> askPeriod(QWidget *parent)
{
    BorderouPeriodWindow dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return std::make_pair(dialog.from(), dialog.to());
}

} // namespace

void connectBorderouActions(app::MainWindow &window, app::Session &session)
{
    // Pointers keep each handler lambda copyable while it refers to the live window and session.
    app::MainWindow *w = &window;
    app::Session *s = &session;

    window.setHandler(QStringLiteral("Lista borderouri"), [w, s] {
        app::QtInteraction ui(w);
        std::vector<BorderouEntry> entries;
        // The borderouri are read before any dialog; a read failure is shown under the title
        // "Borderou" instead of leaving the handler as an exception.
        try {
            entries = borderouChoice(s->dataFolder());
        } catch (const std::exception &e) {
            ui.error("Borderou", e.what());
            return;
        }
        // A warning instead of an empty choice window.
        if (entries.empty()) {
            ui.message("Alegere Borderou", "Nu aveti nici un Borderou introdus!", storage::ButtonOk, storage::KindWarning);
            return;
        }
        BorderouChoiceWindow dialog(std::move(entries), w);
        // Cancelling, or accepting with nothing chosen, both end the handler.
        if (dialog.exec() != QDialog::Accepted || !dialog.chosen())
            return;
        // Copied out of the dialog, so the list lambda does not depend on it.
        const BorderouEntry chosen = *dialog.chosen();
        // The progress argument is ignored, so this list neither steps the progress nor offers a
        // stop between records.
        runLongList(w, *s, "Borderou", "Prelucrare date ...", [&](const ListContext &c, const ListProgress &) {
            const auto sheet = borderouContent(c.dataDir, chosen.kind, chosen.nr, chosen.date);
            // writeBorderou's totals are dropped; only the file path goes back to runLongList.
            return writeBorderou(c, chosen.kind, chosen.nr, chosen.date, sheet, listResultFile(*s, "Borderou")).file;
        });
    });
    window.setHandler(QStringLiteral("Centralizator"), [w, s] {
        const auto period = askPeriod(w);
        if (!period)
            return;
        runLongList(w, *s, "Centralizator", "Prelucrare date ...", [&](const ListContext &c, const ListProgress &) {
            const auto sheet = borderouCentralizer(c.dataDir, period->first, period->second);
            // The centralizer writes under the name "Borderou", like a single borderou, while the
            // other lists here use "Rap".
            return writeBorderouCentralizer(c, period->first, period->second, sheet, listResultFile(*s, "Borderou")).file;
        });
    });
    window.setHandler(QStringLiteral("Borderouri cumulate"), [w, s] {
        const auto period = askPeriod(w);
        if (!period)
            return;
        // Of the three period lists, only this one passes progress to its writer.
        runLongList(w, *s, "Borderouri cumulate", "Prelucrare date ...", [&](const ListContext &c, const ListProgress &p) {
            const auto sheet = cumulatedBorderouri(c.dataDir, period->first, period->second);
            return writeCumulatedBorderouri(c, period->first, period->second, sheet, listResultFile(*s, "Rap"), p).file;
        });
    });
    // No dialog: the list runs at once over every exempted household.
    window.setHandler(QStringLiteral("Lista scutiri fara borderou"), [w, s] {
        runLongList(w, *s, "Lista scutiri", "Prelucrare date ...", [&](const ListContext &c, const ListProgress &) {
            return writeExemptionList(c, exemptedHouseholds(c.dataDir), listResultFile(*s, "Rap")).file;
        });
    });
    window.setHandler(QStringLiteral("Terenuri Intrari-Iesiri"), [w, s] {
        const auto period = askPeriod(w);
        if (!period)
            return;
        runLongList(w, *s, "Terenuri Intrari-Iesiri", "Calculez ...", [&](const ListContext &c, const ListProgress &) {
            const auto rows = landMovements(c.dataDir, period->first, period->second);
            return writeLandMovements(c, period->first, period->second, rows, listResultFile(*s, "Rap")).file;
        });
    });
    window.setHandler(QStringLiteral("Lista amenzi / taxe"), [w, s] {
        app::QtInteraction ui(w);
        std::vector<std::string> groups;
        try {
            // The groups are read before the dialog, with errors shown the same way as for
            // borderouri.
            groups = fineGroups(s->dataFolder());
        } catch (const std::exception &e) {
            ui.error("Lista Amenzi / Taxe", e.what());
            return;
        }
        FineGroupWindow dialog(groups, w);
        if (dialog.exec() != QDialog::Accepted)
            return;
        const std::string group = dialog.group();
        // The dialog's answers are copied into plain values before the list runs.
        const bool withBalance = dialog.onlyWithBalance();
        runLongList(w, *s, "Lista Amenzi / Taxe", "Prelucrare date ...", [&](const ListContext &c, const ListProgress &) {
            const auto rows = fineList(c.dataDir, group, withBalance);
            // The list gets today's date, not a date the person chooses.
            return writeFineList(c, group, base::Date::today(), rows, listResultFile(*s, "Rap")).file;
        });
    });
    window.setHandler(QStringLiteral("PSI / Paza"), [w, s] {
        // The fiscal year comes from storage::FiscalYear, not from a dialog.
        runLongList(w, *s, "PSI / Paza", " Calculez ...", [&](const ListContext &c, const ListProgress &p) {
            return writePsiPaza(c, psiPazaRows(c.dataDir, storage::FiscalYear), listResultFile(*s, "Rap"), p).file;
        });
    });
    window.setHandler(QStringLiteral("Lista Auto"), [w, s] {
        runLongList(w, *s, "Lista Auto", "Prelucrare date ...", [&](const ListContext &c, const ListProgress &p) {
            return writeVehicleList(c, vehicleList(c.dataDir), listResultFile(*s, "Rap"), p).file;
        });
    });
    window.setHandler(QStringLiteral("Tabel Cladiri impozabile"), [w, s] {
        runLongList(w, *s, "Tabel Cladiri impozabile", "Calculez Tabelul...", [&](const ListContext &c, const ListProgress &p) {
            // Progress goes to taxableBuildings, the gathering step, because the writer receives
            // only the summary.
            const auto table = summarizeBuildings(taxableBuildings(c.dataDir, storage::FiscalYear, p));
            return writeBuildingTable(c, table, listResultFile(*s, "Rap")).file;
        });
    });
    window.setHandler(QStringLiteral("Auto peste 12t pentru C.J."), [w, s] {
        runLongList(w, *s, "Auto peste 12t pentru C.J.", "Prelucrare date ...", [&](const ListContext &c, const ListProgress &) {
            // No progress is passed, so this list cannot be stopped between records.
            return writeHeavyVehicles(c, heavyVehicleOwners(c.dataDir), listResultFile(*s, "Rap")).file;
        });
    });
}

} // namespace kadrela::reports::ui
