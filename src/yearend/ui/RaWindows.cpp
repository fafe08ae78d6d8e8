/*
 * Defines both windows of the agricultural register import: RaChoiceWindow, where the person picks
 * land, buildings and whether to only try, and RaReportWindow, which lists a plan per roll with
 * its totals. The windows never call each other; the caller links them. It execs the choice
 * window, reads options() and dryRun() once accepted, and has the plan made. It then execs the
 * report window, whose acceptance, possible only for a dry run, is the request for the real run.
 */
#include "yearend/ui/RaWindows.h"

#include "app/ui/QtInteraction.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kadrela::yearend::ui {

namespace {

// Converts a UTF-8 std::string from the plan to the QString the table cells and the totals label
// need.
QString qs(const std::string &text) { return QString::fromStdString(text); }

} // namespace

RaChoiceWindow::RaChoiceWindow(int fiscalYear, int count, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Preluare Date RA 2010"));
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Alegeti ce vreti sa preluati din RA 2010"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto *form = new QFormLayout;
    auto *year = new QLabel(QString::number(fiscalYear), this);
    // The names AnulRA, NumarPozitii, PreiaTeren, PreiaCladiri and Proba are fixed handles to the
    // widgets; take aims its message at PreiaTeren.
    year->setObjectName(QStringLiteral("AnulRA"));
    form->addRow(QStringLiteral("Anul preluat din RA 2010:"), year);
    auto *positions = new QLabel(QString::number(count), this);
    positions->setObjectName(QStringLiteral("NumarPozitii"));
    form->addRow(QStringLiteral("Numar de pozitii de preluat"), positions);
    layout->addLayout(form);
    m_land = new QCheckBox(QStringLiteral("Preia terenurile"), this);
    m_land->setObjectName(QStringLiteral("PreiaTeren"));
    // Defaults: both kinds checked and the dry run off, so an immediate "&Preia" imports
    // everything for real.
    m_land->setChecked(true);
    m_buildings = new QCheckBox(QStringLiteral("Preia constructiile"), this);
    m_buildings->setObjectName(QStringLiteral("PreiaCladiri"));
    m_buildings->setChecked(true);
    m_dryRun = new QCheckBox(QStringLiteral("Doar proba: arata ce s-ar schimba, fara sa modifice nimic"), this);
    m_dryRun->setObjectName(QStringLiteral("Proba"));
    layout->addWidget(m_land);
    layout->addWidget(m_buildings);
    layout->addWidget(m_dryRun);
    auto *buttons = new QHBoxLayout;
    m_take = new QPushButton(QStringLiteral("&Preia"), this);
    // Enter presses "&Preia", and "&Renunt" never becomes the default even when it has focus.
    m_take->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Renunt"), this);
    cancel->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(m_take);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // The take button goes through take's check; cancel rejects directly, so exec returns
    // Rejected.
    connect(m_take, &QPushButton::clicked, this, &RaChoiceWindow::take);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

RaOptions RaChoiceWindow::options() const
{
    // Meaningful after an accepted exec, when take has ensured at least one of the two boxes was
    // checked.
    return RaOptions{m_land->isChecked(), m_buildings->isChecked()};
}

bool RaChoiceWindow::dryRun() const
{
    return m_dryRun->isChecked();
}

void RaChoiceWindow::take()
{
    // Both boxes unchecked: a message at the land box, the dialog stays open and is not accepted.
    if (!m_land->isChecked() && !m_buildings->isChecked()) {
        app::QtInteraction(this).fieldProblem("PreiaTeren", "Nu ati selectat nimic!");
        return;
    }
    accept();
}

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
    // Rows come from the plan and columns from the eight headers, so every setItem below lands in
    // an existing cell; with no rolls only the headers show.
    m_table = new QTableWidget(static_cast<int>(plan.rolls.size()), headers.size(), this);
    m_table->setObjectName(QStringLiteral("RaportRA"));
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    for (int row = 0; row < static_cast<int>(plan.rolls.size()); ++row) {
        const RaRollReport &r = plan.rolls[static_cast<size_t>(row)];
        // idid is always printed, but idgos only when nonzero; for example, idgos 0 gives an empty
        // cell, not "0".
        const QStringList cells{qs(r.locality), qs(r.rol), QString::number(r.idid), qs(statusText(r.status)),
                                r.idgos ? QString::number(r.idgos) : QString(), qs(r.name), qs(r.changes), qs(r.reason)};
        for (int column = 0; column < cells.size(); ++column)
            m_table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    // Fitting to content comes before the stretch, so only the last column, the reason, grows to
    // the window's width.
    m_table->resizeColumnsToContents();
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table, 1);
    // The five fixed counts come first. For example, added 2, changed 1 and the rest 0 give
    // "Adaugate: 2   Modificate: 1   Neschimbate: 0   Respinse: 0   Anulate in RA: 0", then one
    // Completate part per completed entry.
    QString totals = QStringLiteral("Adaugate: %1   Modificate: %2   Neschimbate: %3   Respinse: %4   Anulate in RA: %5")
                         .arg(plan.totals.added)
                         .arg(plan.totals.changed)
                         .arg(plan.totals.unchanged)
                         .arg(plan.totals.rejected)
                         .arg(plan.totals.cancelled);
    for (const auto &[table, n] : plan.totals.completed)
        totals += QStringLiteral("   Completate %1: %2").arg(qs(table)).arg(n);
    m_totals = new QLabel(totals, this);
    m_totals->setObjectName(QStringLiteral("TotaluriRA"));
    // Wrapped, since many completed entries can make the totals wider than the window.
    m_totals->setWordWrap(true);
    layout->addWidget(m_totals);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Only a dry run gets "&Preia acum", which accepts; in a real run's report importButton()
    // stays null.
    if (dryRun) {
        m_import = new QPushButton(QStringLiteral("&Preia acum"), this);
        buttons->addWidget(m_import);
        connect(m_import, &QPushButton::clicked, this, &QDialog::accept);
    }
    auto *close = new QPushButton(QStringLiteral("&Inchide"), this);
    close->setDefault(!dryRun);
    buttons->addWidget(close);
    // "&Inchide" rejects in both modes, so only an accepted dry-run report means the real import
    // was asked for.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
}

} // namespace kadrela::yearend::ui
