/*
 * Ties the year-start import to the session: connectNewYear installs importPreviousYear as the
 * session's callback, which asks with ImportSelect, runs ImportExec and shows NewYearReportWindow.
 * A dry run may be asked any number of times while the choice window is open, and the report of
 * the last successful one reaches the real run only when the boxes still match. The report window
 * splits the report's text into tabbed tables, one per section.
 */
#include "yearend/ui/NewYearActions.h"

#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "storage/data_folder.h"
#include "yearend/ui/ImportExec.h"
#include "yearend/ui/ImportSelect.h"

#include <QHeaderView>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <optional>

namespace kadrela::yearend::ui {

namespace {

// The first line gives the column titles and each later line a row, both split on tabs; an empty
// list leaves a table with no columns.
QTableWidget *tableOf(const QStringList &lines, QWidget *parent)
{
    auto *table = new QTableWidget(parent);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    if (lines.isEmpty())
        return table;
    const QStringList header = lines.front().split(QLatin1Char('\t'));
    table->setColumnCount(int(header.size()));
    table->setHorizontalHeaderLabels(header);
    table->setRowCount(int(lines.size()) - 1);
    for (int r = 1; r < lines.size(); ++r) {
        const QStringList cells = lines[r].split(QLatin1Char('\t'));
        // Cells past the header's width are dropped and a short row leaves its last cells empty:
        // with three titles, "a\tb\tc\td" fills three cells and "a" only one.
        for (int c = 0; c < cells.size() && c < header.size(); ++c)
            table->setItem(r - 1, c, new QTableWidgetItem(cells[c]));
    }
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return table;
}

} // namespace

NewYearReportWindow::NewYearReportWindow(const NewYearReport &report, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("NewYearReport"));
    setWindowTitle(report.dryRun ? QStringLiteral("Simulare preluare date 2012 - nicio modificare")
                                 : QStringLiteral("Preluare date 2012"));
    resize(900, 560);
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);
    // Sections are separated by a blank line and take the titles in order; a sixth or later
    // section gets no tab, and blank lines inside a section are skipped.
    const QStringList sections = QString::fromStdString(reportText(report)).split(QStringLiteral("\n\n"));
    const QStringList titles{QStringLiteral("Fisiere"), QStringLiteral("Roluri"), QStringLiteral("Vanzari si cumparari"),
                             QStringLiteral("Solduri preluate"), QStringLiteral("Totaluri")};
    for (int i = 0; i < sections.size() && i < titles.size(); ++i)
        m_tabs->addTab(tableOf(sections[i].split(QLatin1Char('\n'), Qt::SkipEmptyParts), m_tabs), titles[i]);
    // The last tab added is shown first, "Totaluri" when all five sections are there.
    m_tabs->setCurrentIndex(int(m_tabs->count()) - 1);
    auto *close = new QPushButton(QStringLiteral("&Inchide"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
}

bool importPreviousYear(QWidget *parent, app::Session &session, const std::filesystem::path &oldDataFolder)
{
    app::QtInteraction ui(parent);
    // The new year is built in the local data folder or in the server's schema the program
    // started on; a folder shared between workstations is not this workstation's to replace.
    if (!session.databaseIsLocal() && !storage::isServerConnection(session.startup.serverPath)) {
        ui.error(kNewYearTitle, "Preluarea datelor din 2012 se face doar pe baza de date locala!");
        return false;
    }
    const std::string oldServer = lastYearServer(session.registry);
    ImportSelect select(parent);
    // The boxes are read at each call, so every run takes them as they stand at that moment.
    auto optionsOf = [&select, &oldServer](bool dryRun) {
        NewYearOptions options;
        options.arrears = select.arrears();
        options.fees = select.fees();
        options.dryRun = dryRun;
        options.oldServer = oldServer;
        return options;
    };
    // The last dry run's options and report: accepted with the same boxes, the import must
    // come to the same report.
    std::optional<NewYearOptions> shown;
    // The dry run's window is a child of the choice window, which stays open; only a report that
    // came back replaces shown, stored with dryRun false so it can be compared with the real run's
    // options.
    QObject::connect(&select, &ImportSelect::dryRunRequested, &select, [&] {
        ImportExec exec(oldDataFolder, session.applicationFolder, optionsOf(true), &select);
        exec.exec();
        if (exec.report()) {
            shown = optionsOf(false);
            shown->shownReport = reportText(*exec.report());
            NewYearReportWindow window(*exec.report(), &select);
            window.exec();
        } else {
            app::QtInteraction(&select).error(kNewYearTitle, "Simularea nu s-a putut face!\r" + exec.failure());
        }
    });
    if (select.exec() != QDialog::Accepted)
        return false;
    NewYearOptions options = optionsOf(false);
    // When arrears or fees changed since the last dry run, the real run goes with an empty
    // shownReport.
    if (shown && shown->arrears == options.arrears && shown->fees == options.fees)
        options.shownReport = shown->shownReport;
    ImportExec exec(oldDataFolder, session.applicationFolder, options, parent);
    exec.exec();
    if (!exec.report()) {
        ui.error(kNewYearTitle, "Importul NU s-a facut!\r" + exec.failure());
        return false;
    }
    // Refused values do not fail the import: the call still returns true after the warning and the
    // report window.
    if (const int refused = exec.report()->refused(); refused > 0) {
        // The town is taken over; what was not is shown before the closing message.
        ui.message(kNewYearTitle,
                   std::to_string(refused) + " valori nu au putut fi aplicate; ele sunt in coloana RESPINS a raportului.",
                   storage::ButtonOk, storage::KindWarning);
        NewYearReportWindow window(*exec.report(), parent);
        window.exec();
    }
    return true;
}

void connectNewYear(QWidget *window, app::Session &session)
{
    // The callback keeps a raw pointer, so the session must stay alive as long as the callback can
    // be called.
    app::Session *s = &session;
    session.importPreviousYear = [window, s](const std::filesystem::path &oldDataFolder) {
        return importPreviousYear(window, *s, oldDataFolder);
    };
}

} // namespace kadrela::yearend::ui
