/*
 * Shows two lists for the current household, its fees and fines and its debit changes, each in a
 * Grid over a RowsModel with three buttons beneath. reloadSelecting reads both lists from storage
 * and keeps their row ids in m_claimIds and m_debitIds, in the same order as the model rows. It
 * then reselects rows by id. currentClaim and currentDebit map a grid's current row back to its
 * id. Each button slot calls the matching YearOperationActions function, then reloads, selecting
 * the added or edited row, and emits changed.
 */
#include "register/ui/YearOperationsPanel.h"

#include "register/claims.h"

#include "app/ui/Grids.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "engine/sql/expression.h"
#include "register/debit_changes.h"
#include "register/patrimony_pages.h"
#include "register/ui/YearOperationActions.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kadrela::reg {

namespace {

QLabel *sectionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// Builds a right-aligned row of buttons (the stretch comes first) under the given layout. It
// returns them in caption order, which the constructor's index-based connects rely on.
QList<QPushButton *> buttonRow(QWidget *parent, QVBoxLayout *layout, std::initializer_list<const char *> captions)
{
    QList<QPushButton *> buttons;
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (const char *caption : captions) {
        auto *b = new QPushButton(QString::fromLatin1(caption), parent);
        // autoDefault off keeps these buttons from becoming the Enter default when the panel sits
        // in a dialog.
        b->setAutoDefault(false);
        b->setMinimumWidth(90);
        row->addWidget(b);
        buttons << b;
    }
    layout->addLayout(row);
    return buttons;
}

QPushButton *findButton(const QList<QPushButton *> &buttons, const QString &caption)
{
    // Matches the caption with or without its '&' mnemonic, so "Adauga" finds both "&Adauga" and
    // "Adau&ga".
    for (QPushButton *b : buttons)
        if (b->text() == caption || QString(b->text()).remove(QLatin1Char('&')) == caption)
            return b;
    return nullptr;
}

QString cell(const engine::ResultSet &rs, const char *field)
{
    return QString::fromStdString(engine::sql::displayText(rs.value(field)));
}

// The id column is read as a number and rounded to the nearest int64_t.
int64_t id(const engine::ResultSet &rs, const char *field) { return std::llround(rs.number(field)); }

} // namespace

YearOperationsPanel::YearOperationsPanel(app::Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("TaxeSiImpozite"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(sectionLabel(QStringLiteral("Taxe si impozite in timpul anului"), this));

    layout->addWidget(sectionLabel(QStringLiteral(" > Amenzi si taxe"), this));
    m_claimsGrid = new app::Grid(this);
    // The object name lets the action functions address their problem balloons to this grid.
    m_claimsGrid->setObjectName(QString::fromLatin1(kClaimsGrid));
    m_claimsModel = new app::RowsModel({QStringLiteral("Categoria"), QStringLiteral("Din data"), QStringLiteral("Nr."),
                                        QStringLiteral("Explicatii"), QStringLiteral("Curent"), QStringLiteral("Restant"),
                                        QStringLiteral("Reduc.")},
                                       this);
    m_claimsGrid->setModel(m_claimsModel);
    m_claimsGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_claimsGrid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_claimsGrid, 1);
    m_claimButtons = buttonRow(this, layout, {"&Adauga", "&Modifica", "&Sterge"});

    layout->addWidget(sectionLabel(QStringLiteral(" > Debite in timpul anului"), this));
    m_debitsGrid = new app::Grid(this);
    m_debitsGrid->setObjectName(QString::fromLatin1(kDebitGrid));
    m_debitsModel = new app::RowsModel({QStringLiteral("Nr."), QStringLiteral("Din data"), QStringLiteral("Grupa"),
                                        QStringLiteral("Tip"), QStringLiteral("Suma"), QStringLiteral("Explicatii")},
                                       this);
    m_debitsGrid->setModel(m_debitsModel);
    m_debitsGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_debitsGrid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_debitsGrid, 1);
    // These use different mnemonic letters from the claim row, so the two rows' Alt shortcuts do
    // not clash.
    m_debitButtons = buttonRow(this, layout, {"Adau&ga", "M&odifica", "S&terge"});

    // Indexes follow the caption order passed to buttonRow: 0 add, 1 modify, 2 delete.
    connect(m_claimButtons[0], &QPushButton::clicked, this, &YearOperationsPanel::addClaim);
    connect(m_claimButtons[1], &QPushButton::clicked, this, &YearOperationsPanel::modifyClaim);
    connect(m_claimButtons[2], &QPushButton::clicked, this, &YearOperationsPanel::deleteClaim);
    connect(m_debitButtons[0], &QPushButton::clicked, this, &YearOperationsPanel::addDebit);
    connect(m_debitButtons[1], &QPushButton::clicked, this, &YearOperationsPanel::modifyDebit);
    connect(m_debitButtons[2], &QPushButton::clicked, this, &YearOperationsPanel::deleteDebit);
    connect(m_claimsGrid, &QAbstractItemView::doubleClicked, this, [this] {
        // Checking the button makes the administration lock block double clicks as well.
        if (m_claimButtons[1]->isEnabled())
            modifyClaim();
    });
    connect(m_debitsGrid, &QAbstractItemView::doubleClicked, this, [this] {
        if (m_debitButtons[1]->isEnabled())
            modifyDebit();
    });
    // The lock is read only here, at construction.
    const bool locked = m_session.settings.adminLocked();
    for (QPushButton *b : m_claimButtons + m_debitButtons)
        b->setEnabled(!locked);
    // Fills the lists before any household is shown, with m_idgos still 0.
    reload();
}

QPushButton *YearOperationsPanel::claimButton(const QString &caption) const { return findButton(m_claimButtons, caption); }
QPushButton *YearOperationsPanel::debitButton(const QString &caption) const { return findButton(m_debitButtons, caption); }

void YearOperationsPanel::showHousehold(const ClaimHousehold *household, bool legalPerson)
{
    // A null household clears all three fields, so the add slots do nothing and the lists reload
    // with no household.
    m_idgos = household ? household->idgos : 0;
    m_satul = household ? household->satul : std::string();
    m_rol = household ? household->rol : std::string();
    m_legalPerson = legalPerson;
    reload();
}

// Keeps the current rows selected across the reload by their ids, not their positions.
void YearOperationsPanel::reload() { reloadSelecting(currentClaim(), currentDebit()); }

void YearOperationsPanel::reloadSelecting(std::optional<int64_t> iddat, std::optional<int64_t> iddeb)
{
    std::vector<QStringList> claims, debits;
    // The id vectors are rebuilt in step with the rows, index for index, which currentClaim and
    // currentDebit rely on.
    m_claimIds.clear();
    m_debitIds.clear();
    // Row 0 is selected when the wanted id is absent or not found, for example after a deletion.
    int claimRow = 0, debitRow = 0;
    try {
        const std::filesystem::path data = m_session.dataFolder();
        // IDGOS 0, meaning no household, is queried as -2.
        const int64_t who = m_idgos ? m_idgos : -2;
        auto rs = householdClaims(data, who);
        for (rs.first(); !rs.eof(); rs.next()) {
            if (iddat && id(rs, "IDDAT") == *iddat)
                claimRow = int(claims.size());
            m_claimIds.push_back(id(rs, "IDDAT"));
            claims.push_back({cell(rs, "DENUM"), cell(rs, "DINDATA"), cell(rs, "NR"), cell(rs, "DOCJUS"), cell(rs, "SUMA"),
                              cell(rs, "REST"), cell(rs, "REDUC")});
        }
        auto ds = householdDebits(data, who);
        for (ds.first(); !ds.eof(); ds.next()) {
            if (iddeb && id(ds, "IDDEB") == *iddeb)
                debitRow = int(debits.size());
            m_debitIds.push_back(id(ds, "IDDEB"));
            debits.push_back({cell(ds, "NR"), cell(ds, "DINDATA"), cell(ds, "GRUPA"), cell(ds, "CATEG"), cell(ds, "SUMAINI"),
                              cell(ds, "DOCJUS")});
        }
    } catch (const std::exception &e) {
        app::QtInteraction(this).error("Eroare", e.what());
    }
    m_claimsModel->setRows(std::move(claims));
    m_debitsModel->setRows(std::move(debits));
    m_claimsGrid->selectRow(claimRow);
    m_debitsGrid->selectRow(debitRow);
}

std::optional<int64_t> YearOperationsPanel::currentClaim() const
{
    const int row = m_claimsGrid->currentRow();
    // No current row, or a row beyond the ids read, gives nullopt, which the actions report as
    // nothing to modify or delete.
    if (row < 0 || size_t(row) >= m_claimIds.size())
        return std::nullopt;
    return m_claimIds[size_t(row)];
}

std::optional<int64_t> YearOperationsPanel::currentDebit() const
{
    const int row = m_debitsGrid->currentRow();
    if (row < 0 || size_t(row) >= m_debitIds.size())
        return std::nullopt;
    return m_debitIds[size_t(row)];
}

Household YearOperationsPanel::household() const
{
    Household h;
    h.idgos = m_idgos;
    h.satul = m_satul;
    h.rol = m_rol;
    // tip is the only person flag the panel keeps; it is set from m_legalPerson.
    h.tip = m_legalPerson ? "JURIDICA" : "FIZICA";
    return h;
}

void YearOperationsPanel::addClaim()
{
    // Without a household there is nothing to add to.
    if (!m_idgos)
        return;
    if (const auto added = addTaxOrFine(m_session, this, household())) {
        // Selects the new row and keeps the debit selection.
        reloadSelecting(added, currentDebit());
        emit changed();
    }
}

void YearOperationsPanel::modifyClaim()
{
    // The id is taken before the window opens, so the same row is reselected afterwards.
    const auto iddat = currentClaim();
    if (modifyTaxOrFine(m_session, this, iddat)) {
        reloadSelecting(iddat, currentDebit());
        emit changed();
    }
}

void YearOperationsPanel::deleteClaim()
{
    if (deleteTaxOrFine(m_session, this, currentClaim())) {
        // The deleted row is gone, so the selection falls back to the first row.
        reloadSelecting(std::nullopt, currentDebit());
        emit changed();
    }
}

void YearOperationsPanel::addDebit()
{
    if (!m_idgos)
        return;
    if (const auto added = addDebitChange(m_session, this, household())) {
        reloadSelecting(currentClaim(), added);
        emit changed();
    }
}

void YearOperationsPanel::modifyDebit()
{
    const auto iddeb = currentDebit();
    // The person type comes from showHousehold, not from the selected row.
    if (modifyDebitChange(m_session, this, iddeb, m_legalPerson)) {
        reloadSelecting(currentClaim(), iddeb);
        emit changed();
    }
}

void YearOperationsPanel::deleteDebit()
{
    if (deleteDebitChange(m_session, this, currentDebit())) {
        // The selection falls back to the first debit row.
        reloadSelecting(currentClaim(), std::nullopt);
        emit changed();
    }
}

} // namespace kadrela::reg
