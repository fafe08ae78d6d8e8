/*
 * Shows the cancelled documents in an upper grid and the lines of the selected one in a lower
 * grid, with sorting by column and a printed summary. The dialog owns m_list. fill turns it into
 * grid rows and chooses the row to select, and each change of the current row calls showLines,
 * which loads that document's lines by its idchit. sortBy reorders m_list in place and then
 * refills the grid, so the order of m_list and the order of the grid rows stay the same. showLines
 * and sortBy rely on this when they index m_list by grid row.
 */
#include "collections/ui/CancelledReceiptsWindow.h"

#include "app/ui/Grids.h"
#include "app/ui/Operation.h"
#include "app/ui/PrintPreview.h"
#include "app/ui/QtInteraction.h"
#include "collections/print/cancelled_summary_painter.h"
#include "collections/ui/HistoryLists.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kadrela::collections::ui {

namespace {

QString qs(const std::string &s) { return QString::fromStdString(s); }
QString n(int64_t v) { return QString::number(v); }

} // namespace

CancelledReceiptsWindow::CancelledReceiptsWindow(app::Session &session, std::vector<CancelledDocument> documents,
                                                 QWidget *parent)
    : QDialog(parent), m_session(session), m_ui(std::make_unique<app::QtInteraction>(this)), m_list(std::move(documents))
{
    setWindowTitle(QStringLiteral("Chitante anulate"));
    auto *layout = new QVBoxLayout(this);
    m_documentRows = new app::RowsModel({QStringLiteral("Document justificativ"), QStringLiteral("Localitatea"),
                                         QStringLiteral("ROL"), QStringLiteral("Suma"), QStringLiteral("Titular"),
                                         QStringLiteral("Casier")},
                                        this);
    // Only Suma, column 3, holds an amount.
    m_documentRows->setNumberColumns({3});
    m_lineRows = new app::RowsModel({QStringLiteral("Grupa"), QStringLiteral("Rest."), QStringLiteral("Majorari"),
                                     QStringLiteral("Avans"), QStringLiteral("Curent"), QStringLiteral("Majorari"),
                                     QStringLiteral("Reducere"), QStringLiteral("Suma")},
                                    this);
    // Every column but Grupa holds an amount.
    m_lineRows->setNumberColumns({1, 2, 3, 4, 5, 6, 7});
    m_documents = addGrid(this, layout, QStringLiteral("  Chitante anulate"), QStringLiteral("ChitanteAnulate"),
                          m_documentRows, 3);
    m_lines = addGrid(this, layout, QStringLiteral("  Continut chitanta"), QStringLiteral("Continut"), m_lineRows, 2);
    // A header click passes the column index to sortBy, whose switch follows the column order
    // given to m_documentRows above.
    m_documents->horizontalHeader()->setSectionsClickable(true);
    connect(m_documents->horizontalHeader(), &QHeaderView::sectionClicked, this, &CancelledReceiptsWindow::sortBy);
    connect(m_documents->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { showLines(); });

    auto *buttons = new QHBoxLayout;
    auto *print = new QPushButton(QStringLiteral("&Listeaza"), this);
    auto *close = new QPushButton(QStringLiteral("&Inchide"), this);
    // Neither button is auto-default, so Enter pressed in a grid does not print or close the
    // dialog.
    print->setAutoDefault(false);
    close->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(print);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(print, &QPushButton::clicked, this, &CancelledReceiptsWindow::printSummary);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(980, 600);
    // No document to keep, so the first row is selected.
    fill(std::nullopt);
}

CancelledReceiptsWindow::~CancelledReceiptsWindow() = default;

// Rebuilds the upper grid from m_list in its present order and selects the document whose idchit
// equals keep. It selects row 0 when keep is empty or matches nothing. For example, if a sort
// moves the kept document from index 0 to index 4, row becomes 4.
void CancelledReceiptsWindow::fill(std::optional<int64_t> keep)
{
    std::vector<QStringList> rows;
    int row = 0;
    for (size_t i = 0; i < m_list.size(); ++i) {
        const auto &d = m_list[i];
        rows.push_back({qs(d.docjus), qs(d.satul), qs(d.rol), n(d.suma), qs(d.numep), qs(d.incanume)});
        // With duplicate idchit values, the last match wins.
        if (keep && d.idchit == *keep)
            row = static_cast<int>(i);
    }
    m_documentRows->setRows(std::move(rows));
    m_documents->selectRow(row);
    // Called explicitly because selectRow sends no currentRowChanged when the index stays the
    // same, for example row 0 before and after a sort.
    showLines();
}

void CancelledReceiptsWindow::showLines()
{
    // With no current row (-1), lines stays empty and the lower grid is cleared.
    const int row = m_documents->currentRow();
    std::vector<HistoryLine> lines;
    if (row >= 0 && row < static_cast<int>(m_list.size()))
        app::runOperation(*m_ui, "Chitante anulate", [&] {
            lines = cancelledLines(m_session.dataFolder(), m_list[static_cast<size_t>(row)].idchit);
        });
    m_lineRows->setRows(historyLineRows(lines));
}

void CancelledReceiptsWindow::sortBy(int column)
{
    const int row = m_documents->currentRow();
    std::optional<int64_t> keep;
    if (row >= 0 && row < static_cast<int>(m_list.size()))
        keep = m_list[static_cast<size_t>(row)].idchit;
    // Text columns compare by their string with a fixed 0. Suma compares by an empty string and
    // then by the amount, so it sorts by number (90 before 100), not by text. Column 0 and any
    // other index fall to docjus.
    const auto key = [column](const CancelledDocument &d) -> std::pair<std::string, int64_t> {
        switch (column) {
        case 1:
            return {d.satul, 0};
        case 2:
            return {d.rol, 0};
        case 3:
            return {std::string(), d.suma};
        case 4:
            return {d.numep, 0};
        case 5:
            return {d.incanume, 0};
        default:
            return {d.docjus, 0};
        }
    };
    // The sort is stable, so rows with equal keys keep the order of the previous sort.
    std::stable_sort(m_list.begin(), m_list.end(),
                     [&](const CancelledDocument &a, const CancelledDocument &b) { return key(a) < key(b); });
    fill(keep);
}

void CancelledReceiptsWindow::printSummary()
{
    // An empty list is reported on the ChitanteAnulate grid and nothing is previewed.
    if (m_list.empty()) {
        m_ui->fieldProblem("ChitanteAnulate", "Nu aveti ce lista!");
        return;
    }
    // The town hall name is read once, before the preview, and the painting callback reuses it.
    const std::string townHall = TownHall::load(m_session.dataFolder()).name;
    app::showPrintPreview(this, QStringLiteral("CENTRALIZATOR CHITANTE ANULATE"), [&](QPrinter &printer) {
        app::runOperation(*m_ui, "Chitante anulate", [&] { print::paintCancelledSummary(printer, townHall, m_list); });
    });
}

void openCancelledReceipts(QWidget *parent, app::Session &session)
{
    // The list is loaded before any window exists. A failed load or an empty list returns without
    // opening the dialog, and the list is then moved into the modal window.
    app::QtInteraction ui(parent);
    std::vector<CancelledDocument> list;
    if (!app::runOperation(ui, "Chitante anulate", [&] { list = cancelledDocuments(session.dataFolder()); }))
        return;
    if (list.empty()) {
        ui.information("Chitante anulate", "Nu exista chitante anulate!");
        return;
    }
    CancelledReceiptsWindow window(session, std::move(list), parent);
    window.exec();
}

} // namespace kadrela::collections::ui
