/*
 * Shows one household's dues at the collection desk and lets the collector enter what is being
 * paid. A CollectionDesk holds the balance and the amounts. The window fills three grids (taxes,
 * debits of the year, claims) from it in reload, sends each typed ACHITA amount to the desk and
 * writes back the amount the desk kept, then shows the total due and the document value. A new
 * calculation date, a posted document, an added claim or a change made in the receipt history
 * recomputes through the desk and reloads. The document buttons run actions registered by caption
 * through setCollectionWindowAction.
 */
#include "collections/ui/CollectionWindow.h"

#include "app/ui/Hints.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/ScreenFit.h"
#include "collections/ui/DebitDetailsWindow.h"
#include "collections/ui/DeskCells.h"
#include "collections/ui/DeskPrinting.h"
#include "collections/ui/NoDebitWindow.h"
#include "collections/ui/OperareDialog.h"
#include "collections/ui/ReceiptHistoryWindow.h"
#include "collections/ui/VehicleDetailsListWindow.h"
#include "register/claims.h"
#include "register/ui/ClaimWindow.h"
#include "storage/startup.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kadrela::collections::ui {

namespace {

QString qs(const std::string &s) { return QString::fromStdString(s); }
QString n(int64_t v) { return QString::number(v); }
QString dateText(const std::optional<base::Date> &d) { return d ? qs(d->toString()) : QString(); }

// Column of the ACHITA cell in each grid, always its last: the taxes have eight columns, the
// debits ten and the claims nine.
constexpr int TaxPaid = 7, DebitPaid = 9, ClaimPaid = 8;

// The registry is a function-local static, so it exists on first use whichever caller comes first,
// and every window shares it.
QHash<QString, CollectionWindowAction> &windowActions()
{
    static QHash<QString, CollectionWindowAction> actions;
    return actions;
}

} // namespace

// Registers the action of a document button under its exact caption; a second call with the same
// caption replaces the first. Windows read the registry only in their constructor, so an action
// registered later does not reach a window already built.
void setCollectionWindowAction(const QString &caption, CollectionWindowAction action)
{
    windowActions().insert(caption, std::move(action));
}

CollectionWindow::CollectionWindow(app::Session &session, int64_t idgos, const std::string &locality, QWidget *parent)
    : QDialog(parent), m_session(session), m_ui(std::make_unique<app::QtInteraction>(this)), m_locality(locality)
{
    const auto &sw = session.settings.switches;
    m_desk = std::make_unique<CollectionDesk>(
        session.dataFolder(), session.applicationFolder, storage::FiscalYear, DeskSettings{sw.bonus50, sw.reductionLegal},
        Collector{session.user.name, session.user.identity}, *m_ui);
    // The result is kept in m_opened, but the rest of the constructor runs either way and reads
    // household() regardless.
    m_opened = m_desk->open(idgos, base::Date::today());
    const auto &h = m_desk->household();
    if (m_locality.empty())
        m_locality = h.satul;

    setWindowTitle(QStringLiteral("Incasari"));
    auto *layout = new QVBoxLayout(this);

    // The household.
    auto *head = new QGridLayout;
    auto *rol = new QLabel(qs("ROL: " + h.rol + "   " + h.numep), this);
    QFont big = rol->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    rol->setFont(big);
    head->addWidget(rol, 0, 0, 1, 4);
    auto *dateLabel = new QLabel(QStringLiteral("DATA &CALCULARII"), this);
    m_date = new QLineEdit(qs(m_desk->date().toString()), this);
    m_date->setObjectName(QStringLiteral("LaData"));
    // The mask only allows digits in the 99.99.9999 shape; whether they make a real date is
    // checked when editing finishes.
    m_date->setInputMask(QStringLiteral("99.99.9999"));
    m_date->setMaximumWidth(110);
    dateLabel->setBuddy(m_date);
    head->addWidget(dateLabel, 0, 4);
    head->addWidget(m_date, 0, 5);
    const auto info = [&](int row, int col, const QString &caption, const QString &value) {
        head->addWidget(new QLabel(caption, this), row, col);
        auto *v = new QLabel(value, this);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont f = v->font();
        f.setBold(true);
        v->setFont(f);
        head->addWidget(v, row, col + 1);
    };
    info(1, 0, QStringLiteral("Localitatea"), qs(locality.empty() ? h.satul : locality));
    info(1, 2, QStringLiteral("CNP / CUI"), qs(h.cnp));
    info(1, 4, QStringLiteral("Tip Pers."), qs(h.tip));
    info(2, 0, QStringLiteral("Adresa"), qs(h.adresa));
    // This row appears only when the noIncreases switch is on.
    if (sw.noIncreases)
        info(2, 4, QStringLiteral("Fara majorari"), h.notax ? QStringLiteral("DA") : QStringLiteral("NU"));
    const auto yes = [](bool b) { return b ? QStringLiteral("DA") : QStringLiteral("NU"); };
    info(3, 0, QStringLiteral("Scutiri:  Cladiri"), yes(h.scclad));
    info(3, 2, QStringLiteral("Curti-Con."), yes(h.sccc));
    info(3, 4, QStringLiteral("Teren intrav."), yes(h.scti));
    info(4, 0, QStringLiteral("Auto"), yes(h.scauto));
    info(4, 2, QStringLiteral("Teren extrav."), n(h.scte) + QStringLiteral(" lei."));
    info(4, 4, QStringLiteral("Observatii"), qs(h.obs));
    head->setColumnStretch(1, 2);
    head->setColumnStretch(3, 1);
    layout->addLayout(head);

    const auto box = [&](const QString &title, QTableWidget *grid) {
        auto *group = new QGroupBox(title, this);
        auto *l = new QVBoxLayout(group);
        l->setContentsMargins(4, 4, 4, 4);
        l->addWidget(grid);
        layout->addWidget(group, 1);
    };
    m_taxes = makeGrid(this, QStringLiteral("Impozite"),
                       {QStringLiteral("Denumire impozit"), QStringLiteral("Ramasite"), QStringLiteral("Curent:\nValoare initiala"),
                        QStringLiteral("Curent:\nReducere"), QStringLiteral("Curent:\nRest de plata"), QStringLiteral("Majorari"),
                        QStringLiteral("Total de plata"), QStringLiteral("ACHITA")});
    m_debits = makeGrid(this, QStringLiteral("Debite"),
                        {QStringLiteral("Din data"), QStringLiteral("Denumire impozit"), QStringLiteral("Nr."),
                         QStringLiteral("Explicatii"), QStringLiteral("Categoria"), QStringLiteral("Valoare"),
                         QStringLiteral("Rest de plata"), QStringLiteral("Majorari"), QStringLiteral("Total de plata"),
                         QStringLiteral("ACHITA")});
    m_claims = makeGrid(this, QStringLiteral("Taxe"),
                        {QStringLiteral("Din data"), QStringLiteral("Denumire creanta"), QStringLiteral("Nr."),
                         QStringLiteral("Explicatii"), QStringLiteral("Curent"), QStringLiteral("Restanta"),
                         QStringLiteral("Reducere"), QStringLiteral("Total de plata"), QStringLiteral("ACHITA")});
    m_taxes->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_debits->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    m_claims->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    box(QStringLiteral(" IMPOZITE"), m_taxes);
    box(QStringLiteral(" DEBITE IN TIMPUL ANULUI"), m_debits);
    box(QStringLiteral(" TAXE / AMENZI"), m_claims);

    auto *totals = new QHBoxLayout;
    m_total = new QLabel(this);
    m_value = new QLabel(this);
    m_value->setObjectName(QStringLiteral("TotalAchitatL"));
    for (auto *l : {m_total, m_value}) {
        QFont f = l->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.2);
        l->setFont(f);
    }
    totals->addWidget(new QLabel(QStringLiteral("Total datorie"), this));
    totals->addWidget(m_total);
    totals->addSpacing(40);
    totals->addWidget(new QLabel(QStringLiteral("Valoare chitanta"), this));
    totals->addWidget(m_value);
    totals->addStretch();
    layout->addLayout(totals);

    auto *buttons = new QGridLayout;
    const QStringList captions = {QStringLiteral("&OPEREAZA"),          QStringLiteral("FARA DEBIT"),
                                  QStringLiteral("Istoric chitante fara debit"), QStringLiteral("Adauga o taxa/amenda"),
                                  QStringLiteral("&Istoric chitante"),   QStringLiteral("&Detalii debite"),
                                  QStringLiteral("Pagina de &ROL"),      QStringLiteral("Detalii auto"),
                                  QStringLiteral("Certificat Fiscal PF"), QStringLiteral("Emitere Somatie si Titlu"),
                                  QStringLiteral("Inchide")};
    // Buttons go six to a row, so the eleven captions fill row 0 with six and row 1 with five.
    // With autoDefault off, a focused button does not become the dialog's default.
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = new QPushButton(captions[i], this);
        b->setAutoDefault(false);
        buttons->addWidget(b, i / 6, i % 6);
        m_buttons << b;
    }
    layout->addLayout(buttons);
    connect(button(QStringLiteral("Detalii auto")), &QPushButton::clicked, this, [this] {
        VehicleDetailsListWindow window(m_session, m_desk->household().idgos, this);
        if (window.opened())
            window.exec();
    });
    // A document button is enabled only when the administration lock is off and an action is
    // registered under its caption. Under the lock it is disabled with the lock's hint, but an
    // existing action is still connected to the click.
    for (const char *document : {"Certificat Fiscal PF", "Emitere Somatie si Titlu"}) {
        QPushButton *b = button(QString::fromLatin1(document));
        const CollectionWindowAction action = windowActions().value(b->text());
        if (session.settings.adminLocked())
            app::setEnabledFor(b, false, app::lockedByAdministration());
        else
            app::setEnabledFor(b, static_cast<bool>(action), QStringLiteral("Documentul nu este disponibil in acest program."));
        if (action)
            connect(b, &QPushButton::clicked, this, [this, action] { action(*this); });
    }
    if (session.settings.adminLocked())
        for (const char *hidden : {"&OPEREAZA", "FARA DEBIT", "Adauga o taxa/amenda"})
            button(QString::fromLatin1(hidden))->hide();

    connect(button(QStringLiteral("&OPEREAZA")), &QPushButton::clicked, this, &CollectionWindow::operate);
    connect(button(QStringLiteral("FARA DEBIT")), &QPushButton::clicked, this, &CollectionWindow::noDebit);
    connect(button(QStringLiteral("Adauga o taxa/amenda")), &QPushButton::clicked, this, &CollectionWindow::addClaim);
    connect(button(QStringLiteral("&Istoric chitante")), &QPushButton::clicked, this, [this] { history(true); });
    connect(button(QStringLiteral("Istoric chitante fara debit")), &QPushButton::clicked, this, [this] { history(false); });
    connect(button(QStringLiteral("&Detalii debite")), &QPushButton::clicked, this, [this] {
        DebitDetailsWindow window(m_session, m_desk->household().idgos, qs(m_desk->household().numep), this);
        if (window.opened())
            window.exec();
    });
    connect(button(QStringLiteral("Pagina de &ROL")), &QPushButton::clicked, this,
            [this] { previewRollPage(this, m_session, *m_ui, m_desk->household().idgos); });
    connect(button(QStringLiteral("Inchide")), &QPushButton::clicked, this, &QDialog::reject);
    // A date that fails to parse shows the problem and leaves the desk's date alone. A valid date
    // equal to the current one skips the reload.
    connect(m_date, &QLineEdit::editingFinished, this, [this] {
        const auto d = base::Date::parse(m_date->text().toStdString());
        if (!d) {
            m_ui->fieldProblem("LaData", "Data incorecta!");
            return;
        }
        if (*d != m_desk->date()) {
            m_desk->setDate(*d);
            reload();
        }
    });
    // m_filling stops cell changes made by the window itself from being sent to the desk.
    for (auto *grid : {m_taxes, m_debits, m_claims}) {
        connect(grid, &QTableWidget::cellChanged, this, [this, grid](int r, int c) { amountEdited(grid, r, c); });
        connect(grid, &QTableWidget::cellDoubleClicked, this, [this, grid](int r, int) { rowDoubleClicked(grid, r); });
    }
    app::fitWithinScreen(this, QSize(1280, 720));
    // The first fill runs last, after the grids' signals are connected, and it is guarded by
    // m_filling.
    reload();
}

CollectionWindow::~CollectionWindow() = default;

// The field is updated before the comparison, so it shows the date even when the desk already has
// it; only a different date recomputes and reloads.
void CollectionWindow::recomputeOn(base::Date date)
{
    m_date->setText(qs(date.toString()));
    if (date != m_desk->date()) {
        m_desk->setDate(date);
        reload();
    }
}

// The match is on the full caption, including the & mnemonic: "&OPEREAZA" finds the button,
// "OPEREAZA" does not. No match gives nullptr.
QPushButton *CollectionWindow::button(const QString &caption) const
{
    for (auto *b : m_buttons)
        if (b->text() == caption)
            return b;
    return nullptr;
}

QString CollectionWindow::documentValueText() const { return m_value->text(); }

// Rebuilds every grid from the desk's current balance. Row r shows element r of the matching list,
// so the row indexes used by later edits are list indexes. m_filling is set for the whole fill so
// these cell changes are not sent to the desk.
void CollectionWindow::reload()
{
    m_filling = true;
    const auto &b = m_desk->balance();
    m_taxes->setRowCount(static_cast<int>(b.taxes.size()));
    for (int r = 0; r < m_taxes->rowCount(); ++r) {
        const auto &t = b.taxes[static_cast<size_t>(r)];
        setCell(m_taxes, r, 0, qs(t.grupa), false);
        // Columns 1 to 6 follow the header order, and ACHITA comes after them at column 7.
        const int64_t v[6] = {t.ram1, t.suma, t.red1, t.cur1, t.major1, t.deplata};
        for (int c = 0; c < 6; ++c)
            setCell(m_taxes, r, c + 1, n(v[c]), true);
        setCell(m_taxes, r, TaxPaid, n(t.achitat), true, true);
    }
    m_debits->setRowCount(static_cast<int>(b.debits.size()));
    for (int r = 0; r < m_debits->rowCount(); ++r) {
        const auto &d = b.debits[static_cast<size_t>(r)];
        setCell(m_debits, r, 0, dateText(d.dindata), false);
        // The debits' group cell is the one cell outside ACHITA that amountEdited sends to the
        // desk.
        setCell(m_debits, r, 1, qs(d.grupa), false, true);
        setCell(m_debits, r, 2, n(d.nr), true);
        setCell(m_debits, r, 3, qs(d.docjus), false);
        setCell(m_debits, r, 4, qs(d.categ), false);
        const int64_t v[4] = {d.sumaini, d.sumac, d.major, d.deplata};
        for (int c = 0; c < 4; ++c)
            setCell(m_debits, r, c + 5, n(v[c]), true);
        setCell(m_debits, r, DebitPaid, n(d.achitat), true, true);
    }
    m_claims->setRowCount(static_cast<int>(b.claims.size()));
    for (int r = 0; r < m_claims->rowCount(); ++r) {
        const auto &c = b.claims[static_cast<size_t>(r)];
        setCell(m_claims, r, 0, dateText(c.dindata), false);
        setCell(m_claims, r, 1, qs(c.grupa), false);
        setCell(m_claims, r, 2, n(c.nr), true);
        setCell(m_claims, r, 3, qs(c.docjus), false);
        const int64_t v[4] = {c.cur1, c.rest1, c.reduc, c.deplata};
        for (int k = 0; k < 4; ++k)
            setCell(m_claims, r, k + 4, n(v[k]), true);
        setCell(m_claims, r, ClaimPaid, n(c.achitat), true, true);
    }
    // Typing in a grid goes straight into ACHITA.
    if (m_taxes->rowCount() > 0)
        m_taxes->setCurrentCell(0, TaxPaid);
    if (m_debits->rowCount() > 0)
        m_debits->setCurrentCell(0, DebitPaid);
    if (m_claims->rowCount() > 0)
        m_claims->setCurrentCell(0, ClaimPaid);
    // The total due is taken from the desk, not summed from the grid cells.
    m_total->setText(n(m_desk->totalToPay()));
    m_filling = false;
    // updateValue runs after m_filling is cleared; it only sets the label.
    updateValue();
}

void CollectionWindow::updateValue() { m_value->setText(n(m_desk->documentValue())); }

// Handles a cell edited by the user. In the debits' group column the text goes to the desk as the
// row's group. In an ACHITA cell a whole number is offered to the desk, and the amount the desk
// returns is written back. Text that is not a whole number restores the amount the desk already
// holds. All other columns are ignored.
void CollectionWindow::amountEdited(QTableWidget *grid, int row, int column)
{
    if (m_filling)
        return;
    const auto r = static_cast<size_t>(row);
    if (grid == m_debits && column == 1) {
        m_desk->setDebitGroup(r, grid->item(row, column)->text().toStdString());
        return;
    }
    const int paid = grid == m_taxes ? TaxPaid : grid == m_debits ? DebitPaid : ClaimPaid;
    if (column != paid)
        return;
    const auto typed = wholeNumber(grid->item(row, column)->text());
    int64_t kept = 0;
    if (typed) {
        kept = grid == m_taxes    ? m_desk->setTaxAmount(r, *typed)
               : grid == m_debits ? m_desk->setDebitAmount(r, *typed)
                                  : m_desk->setClaimAmount(r, *typed);
    } else {
        kept = grid == m_taxes    ? m_desk->balance().taxes[r].achitat
               : grid == m_debits ? m_desk->balance().debits[r].achitat
                                  : m_desk->balance().claims[r].achitat;
    }
    // Writing the kept amount back would fire cellChanged again, and the guard stops it
    // re-entering here. If the desk keeps 300 for a typed 500, the cell shows 300.
    m_filling = true;
    grid->item(row, column)->setText(n(kept));
    m_filling = false;
    updateValue();
}

// Toggles ACHITA: a row paid in full is set to 0, any other row to its full amount due. The text
// change goes through cellChanged, so amountEdited sends it to the desk like a typed amount. With
// deplata 120, an achitat of 0 or 50 becomes 120, and 120 becomes 0.
void CollectionWindow::rowDoubleClicked(QTableWidget *grid, int row)
{
    const auto r = static_cast<size_t>(row);
    const auto &b = m_desk->balance();
    const int paid = grid == m_taxes ? TaxPaid : grid == m_debits ? DebitPaid : ClaimPaid;
    const int64_t deplata = grid == m_taxes ? b.taxes[r].deplata : grid == m_debits ? b.debits[r].deplata : b.claims[r].deplata;
    const int64_t achitat = grid == m_taxes ? b.taxes[r].achitat : grid == m_debits ? b.debits[r].achitat : b.claims[r].achitat;
    grid->item(row, paid)->setText(n(achitat == deplata ? 0 : deplata));
}

// Posting runs in a set order. First a pending cell edit is committed, then the desk prepares the
// operation, then the OperareDialog runs. A rejected dialog, or one that stored nothing, cancels
// the desk's operation. A stored receipt is printed before the grids reload.
void CollectionWindow::operate()
{
    if (m_session.settings.adminLocked()) // the buttons are hidden; a shortcut must not reach here
        return;
    // An amount still being typed is posted first: the editor commits as it loses the focus.
    if (QWidget *focus = QApplication::focusWidget())
        for (auto *grid : {m_taxes, m_debits, m_claims})
            if (focus->parentWidget() == grid->viewport()) {
                // An open cell editor is a child of the grid's viewport, which is how it is
                // recognised. processEvents lets the commit's cellChanged reach amountEdited
                // before the desk operates.
                button(QStringLiteral("&OPEREAZA"))->setFocus();
                QCoreApplication::processEvents();
            }
    // A false result returns here, without calling cancel on the desk.
    if (!m_desk->operate())
        return;
    OperareDialog dialog(*m_desk, m_session, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.stored()) {
        m_desk->cancel();
        return;
    }
    // The stored document is kept in m_lastStored, and only a receipt is printed.
    m_lastStored = dialog.stored();
    if (m_lastStored->kind == DocumentKind::Receipt)
        printReceipt(this, m_session, *m_ui, m_lastStored->idchit);
    reload();
}

// The claim callback reports success only when the desk gives back a value, and the grids reload
// only when the window is accepted.
void CollectionWindow::addClaim()
{
    if (m_session.settings.adminLocked()) // the buttons are hidden; a shortcut must not reach here
        return;
    // The register's claim window; the desk stores the claim and computes the balance again.
    reg::ClaimWindow window(
        m_session, QString::fromLatin1(reg::kClaimAddTitle), reg::prepareClaimForm(m_session.dataFolder()),
        [this](reg::ClaimForm &form, storage::Interaction &) { return m_desk->addClaim(form).has_value(); }, this);
    if (window.exec() == QDialog::Accepted)
        reload();
}

// The household flag chooses between this household's receipts (by idgos) and the receipts without
// a debit (no id), each with its own title.
void CollectionWindow::history(bool household)
{
    const auto &h = m_desk->household();
    ReceiptHistoryWindow window(m_session, household ? std::optional<int64_t>(h.idgos) : std::nullopt,
                                household ? qs(h.numep + " - Istoric chitante.") : QStringLiteral("FARA DEBIT - Istoric chitante."),
                                this);
    window.exec();
    // A cancelled document gave its amounts back: the balance is computed again.
    if (window.changed()) {
        // Setting the same date again is what recomputes the balance; recomputeOn would skip it
        // because the date does not change.
        m_desk->setDate(m_desk->date());
        reload();
    }
}

// A stored payment order only gets a confirmation message, and any other stored kind is printed as
// a receipt by its idchit. The grids are not reloaded here.
void CollectionWindow::noDebit()
{
    if (m_session.settings.adminLocked()) // the buttons are hidden; a shortcut must not reach here
        return;
    NoDebitWindow window(m_session, this);
    if (window.exec() != QDialog::Accepted || !window.stored())
        return;
    if (window.stored()->kind == NoDebitKind::Payment)
        m_ui->message("Ordin de plata", "Ordinul de plata a fost memorat!", storage::ButtonOk, storage::KindInformation);
    else
        printReceipt(this, m_session, *m_ui, window.stored()->idchit);
}

} // namespace kadrela::collections::ui
