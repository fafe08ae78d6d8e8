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
#include "reports/vehicle_lists.h"
#include "reports/ui/BorderouWindows.h"
#include "storage/startup.h"

#include <QApplication>
#include <QKeyEvent>

#include <functional>

namespace kadrela::reports::ui {

namespace {

// While a list runs, Esc pressed anywhere in the program asks it to stop; the list sees it
// between two records, when the progress window lets the events run.
class EscapeStops : public QObject {
public:
    EscapeStops() { qApp->installEventFilter(this); }
    ~EscapeStops() override { qApp->removeEventFilter(this); }
    bool pressed() const { return m_pressed; }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            m_pressed = true;
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_pressed = false;
};

std::filesystem::path resultFile(const app::Session &s, std::string_view stem)
{
    const auto file = base::workingName(s.folders().application, stem, ".xls");
    if (file.empty())
        throw std::runtime_error("Inchideti listele deschise din " + s.folders().application.string() + "!");
    return file;
}

// Runs one list with the progress window described as given, then opens what it wrote.
void runList(app::MainWindow *w, app::Session *s, const std::string &title, const std::string &progressText,
             const std::function<std::filesystem::path(const ListContext &, const ListProgress &)> &list)
{
    app::QtInteraction ui(w);
    const ListContext context{s->dataFolder(), s->folders().application, &ui};
    EscapeStops escape;
    const ListProgress progress{&ui, [&escape] { return escape.pressed(); }};
    std::filesystem::path file;
    ui.progressShow();
    ui.progressDescribe(progressText);
    try {
        file = list(context, progress);
    } catch (const ListCancelled &) {
        ui.progressHide();
        return;
    } catch (const std::exception &e) {
        ui.progressHide();
        ui.error(title, e.what());
        return;
    }
    ui.progressHide();
    if (!file.empty())
        ui.openWithAssociatedProgram(file);
}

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
    app::MainWindow *w = &window;
    app::Session *s = &session;

    window.setHandler(QStringLiteral("Lista borderouri"), [w, s] {
        app::QtInteraction ui(w);
        std::vector<BorderouEntry> entries;
        try {
            entries = borderouChoice(s->dataFolder());
        } catch (const std::exception &e) {
            ui.error("Borderou", e.what());
            return;
        }
        if (entries.empty()) {
            ui.message("Alegere Borderou", "Nu aveti nici un Borderou introdus!", storage::ButtonOk, storage::KindWarning);
            return;
        }
        BorderouChoiceWindow dialog(std::move(entries), w);
        if (dialog.exec() != QDialog::Accepted || !dialog.chosen())
            return;
        const BorderouEntry chosen = *dialog.chosen();
        runList(w, s, "Borderou", "Prelucrare date ...", [&](const ListContext &c, const ListProgress &) {
            const auto sheet = borderouContent(c.dataDir, chosen.kind, chosen.nr, chosen.date);
            return writeBorderou(c, chosen.kind, chosen.nr, chosen.date, sheet, resultFile(*s, "Borderou")).file;
        });
    });
    window.setHandler(QStringLiteral("Centralizator"), [w, s] {
        const auto period = askPeriod(w);
        if (!period)
            return;
        runList(w, s, "Centralizator", "Prelucrare date ...", [&](const ListContext &c, const ListProgress &) {
            const auto sheet = borderouCentralizer(c.dataDir, period->first, period->second);
            return writeBorderouCentralizer(c, period->first, period->second, sheet, resultFile(*s, "Borderou")).file;
        });
    });
    window.setHandler(QStringLiteral("Borderouri cumulate"), [w, s] {
        const auto period = askPeriod(w);
        if (!period)
            return;
        runList(w, s, "Borderouri cumulate", "Prelucrare date ...", [&](const ListContext &c, const ListProgress &p) {
            const auto sheet = cumulatedBorderouri(c.dataDir, period->first, period->second);
            return writeCumulatedBorderouri(c, period->first, period->second, sheet, resultFile(*s, "Rap"), p).file;
        });
    });
    window.setHandler(QStringLiteral("Lista scutiri fara borderou"), [w, s] {
        runList(w, s, "Lista scutiri", "Prelucrare date ...", [&](const ListContext &c, const ListProgress &) {
            return writeExemptionList(c, exemptedHouseholds(c.dataDir), resultFile(*s, "Rap")).file;
        });
    });
    window.setHandler(QStringLiteral("Terenuri Intrari-Iesiri"), [w, s] {
        const auto period = askPeriod(w);
        if (!period)
            return;
        runList(w, s, "Terenuri Intrari-Iesiri", "Calculez ...", [&](const ListContext &c, const ListProgress &) {
            const auto rows = landMovements(c.dataDir, period->first, period->second);
            return writeLandMovements(c, period->first, period->second, rows, resultFile(*s, "Rap")).file;
        });
    });
    window.setHandler(QStringLiteral("Lista amenzi / taxe"), [w, s] {
        app::QtInteraction ui(w);
        std::vector<std::string> groups;
        try {
            groups = fineGroups(s->dataFolder());
        } catch (const std::exception &e) {
            ui.error("Lista Amenzi / Taxe", e.what());
            return;
        }
        FineGroupWindow dialog(groups, w);
        if (dialog.exec() != QDialog::Accepted)
            return;
        const std::string group = dialog.group();
        const bool withBalance = dialog.onlyWithBalance();
        runList(w, s, "Lista Amenzi / Taxe", "Prelucrare date ...", [&](const ListContext &c, const ListProgress &) {
            const auto rows = fineList(c.dataDir, group, withBalance);
            return writeFineList(c, group, base::Date::today(), rows, resultFile(*s, "Rap")).file;
        });
    });
    window.setHandler(QStringLiteral("PSI / Paza"), [w, s] {
        runList(w, s, "PSI / Paza", " Calculez ...", [&](const ListContext &c, const ListProgress &p) {
            return writePsiPaza(c, psiPazaRows(c.dataDir, storage::FiscalYear), resultFile(*s, "Rap"), p).file;
        });
    });
    window.setHandler(QStringLiteral("Lista Auto"), [w, s] {
        runList(w, s, "Lista Auto", "Prelucrare date ...", [&](const ListContext &c, const ListProgress &p) {
            return writeVehicleList(c, vehicleList(c.dataDir), resultFile(*s, "Rap"), p).file;
        });
    });
    window.setHandler(QStringLiteral("Tabel Cladiri impozabile"), [w, s] {
        runList(w, s, "Tabel Cladiri impozabile", "Calculez Tabelul...", [&](const ListContext &c, const ListProgress &p) {
            const auto table = summarizeBuildings(taxableBuildings(c.dataDir, storage::FiscalYear, p));
            return writeBuildingTable(c, table, resultFile(*s, "Rap")).file;
        });
    });
    window.setHandler(QStringLiteral("Auto peste 12t pentru C.J."), [w, s] {
        runList(w, s, "Auto peste 12t pentru C.J.", "Prelucrare date ...", [&](const ListContext &c, const ListProgress &) {
            return writeHeavyVehicles(c, heavyVehicleOwners(c.dataDir), resultFile(*s, "Rap")).file;
        });
    });
}

} // namespace kadrela::reports::ui
