/*
 * Shows an RaPlan as a read-only table with one row per roll, in plan order, and a line of totals
 * below it. The same window serves a dry run and a real run. Only a dry run gets "&Preia acum",
 * which accepts the dialog, while "&Inchide" always rejects. The caller therefore tells "import
 * now" from "close" by exec's result.
 */
#include "yearend/ui/RaReportWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kadrela::yearend::ui {

namespace {

// Converts the plan's std::string fields to QString, reading them as UTF-8.
QString qs(const std::string &text) { return QString::fromStdString(text); }

} // namespace

RaReportWindow::RaReportWindow(const RaPlan &plan, bool dryRun, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(dryRun ? QStringLiteral("Proba preluare RA - nimic nu s-a modificat")
                          : QStringLiteral("Raport preluare RA"));
    resize(980, 560);
    auto *layout = new QVBoxLayout(this);
    const QStringList headers{QStringLiteral("Localitatea"), QStringLiteral("ROL"), QStringLiteral("IDID"),
                              QStringLiteral("Starea"), QStringLiteral("IDGOS"), QStringLiteral("Nume"),
                              QStringLiteral("Modificari"), QStringLiteral("Motivul respingerii")};
    // Rows and columns are sized up front from the plan and the headers, so each setItem below
    // fills an existing cell; an empty plan gives a table with headers only.
    m_table = new QTableWidget(static_cast<int>(plan.rolls.size()), headers.size(), this);
    m_table->setObjectName(QStringLiteral("RaportRA"));
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    for (int row = 0; row < static_cast<int>(plan.rolls.size()); ++row) {
        const RaRollReport &r = plan.rolls[static_cast<size_t>(row)];
        // Eight cells in header order; an idgos of zero leaves its cell empty rather than showing
        // 0.
        const QStringList cells{qs(r.locality), qs(r.rol), QString::number(r.idid), qs(statusText(r.status)),
                                r.idgos ? QString::number(r.idgos) : QString(), qs(r.name), qs(r.changes), qs(r.reason)};
        for (int column = 0; column < cells.size(); ++column)
            m_table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    m_table->resizeColumnsToContents();
    // Columns are first fitted to their content, then the last one, the rejection reason, takes
    // the remaining width.
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Stretch factor 1 gives the table all the spare height, above the totals and buttons.
    layout->addWidget(m_table, 1);
    QString totals = QStringLiteral("Adaugate: %1   Modificate: %2   Neschimbate: %3   Respinse: %4   Anulate in RA: %5")
                         .arg(plan.totals.added)
                         .arg(plan.totals.changed)
                         .arg(plan.totals.unchanged)
                         .arg(plan.totals.rejected)
                         .arg(plan.totals.cancelled);
    // Adds one part per entry of completed, in its iteration order; for example, an entry with
    // table name X and count 3 adds "   Completate X: 3".
    for (const auto &[table, n] : plan.totals.completed)
        totals += QStringLiteral("   Completate %1: %2").arg(qs(table)).arg(n);
    m_totals = new QLabel(totals, this);
    m_totals->setObjectName(QStringLiteral("TotaluriRA"));
    m_totals->setWordWrap(true);
    layout->addWidget(m_totals);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (dryRun) {
        m_import = new QPushButton(QStringLiteral("&Preia acum"), this);
        buttons->addWidget(m_import);
        connect(m_import, &QPushButton::clicked, this, &QDialog::accept);
    }
    auto *close = new QPushButton(QStringLiteral("&Inchide"), this);
    // "&Inchide" is the default only in a real run's report, so in a dry run Enter does not
    // dismiss the offer to import.
    close->setDefault(!dryRun);
    buttons->addWidget(close);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
}

} // namespace kadrela::yearend::ui
