#include "collections/ui/CollectionWindow.h"

#include "app/ui/Fields.h"
#include "app/ui/Hints.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/ScreenFit.h"
#include "collections/ui/DebitDetailsWindow.h"
#include "collections/ui/DeskPrinting.h"
#include "collections/ui/NoDebitWindow.h"
#include "collections/ui/ReceiptHistoryWindow.h"
#include "collections/ui/VehicleDetailsListWindow.h"
#include "register/claims.h"
#include "register/ui/ClaimWindow.h"
#include "storage/startup.h"
#include "storage/ui/CodesWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <charconv>

namespace kadrela::collections::ui {

namespace {

QString qs(const std::string &s) { return QString::fromStdString(s); }
QString n(int64_t v) { return QString::number(v); }
QString dateText(const std::optional<base::Date> &d) { return d ? qs(d->toString()) : QString(); }

std::optional<int64_t> wholeNumber(const QString &text)
{
    const std::string s = text.trimmed().toStdString();
    if (s.empty())
        return 0;
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

QTableWidget *makeGrid(QWidget *parent, const QString &name, const QStringList &headers)
{
    auto *grid = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels(headers);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->setTabKeyNavigation(false);
    return grid;
}

// One cell: read-only unless editable; amounts right-aligned.
void setCell(QTableWidget *grid, int row, int column, const QString &text, bool amount, bool editable = false)
{
    auto *item = new QTableWidgetItem(text);
    if (amount)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable)
        flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    if (editable) {
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
    }
    grid->setItem(row, column, item);
}

constexpr int TaxPaid = 7, DebitPaid = 9, ClaimPaid = 8;

QHash<QString, CollectionWindowAction> &windowActions()
{
    static QHash<QString, CollectionWindowAction> actions;
    return actions;
}

} // namespace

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
    for (auto *grid : {m_taxes, m_debits, m_claims}) {
        connect(grid, &QTableWidget::cellChanged, this, [this, grid](int r, int c) { amountEdited(grid, r, c); });
        connect(grid, &QTableWidget::cellDoubleClicked, this, [this, grid](int r, int) { rowDoubleClicked(grid, r); });
    }
    app::fitWithinScreen(this, QSize(1280, 720));
    reload();
}

CollectionWindow::~CollectionWindow() = default;

void CollectionWindow::recomputeOn(base::Date date)
{
    m_date->setText(qs(date.toString()));
    if (date != m_desk->date()) {
        m_desk->setDate(date);
        reload();
    }
}

QPushButton *CollectionWindow::button(const QString &caption) const
{
    for (auto *b : m_buttons)
        if (b->text() == caption)
            return b;
    return nullptr;
}

QString CollectionWindow::documentValueText() const { return m_value->text(); }

void CollectionWindow::reload()
{
    m_filling = true;
    const auto &b = m_desk->balance();
    m_taxes->setRowCount(static_cast<int>(b.taxes.size()));
    for (int r = 0; r < m_taxes->rowCount(); ++r) {
        const auto &t = b.taxes[static_cast<size_t>(r)];
        setCell(m_taxes, r, 0, qs(t.grupa), false);
        const int64_t v[6] = {t.ram1, t.suma, t.red1, t.cur1, t.major1, t.deplata};
        for (int c = 0; c < 6; ++c)
            setCell(m_taxes, r, c + 1, n(v[c]), true);
        setCell(m_taxes, r, TaxPaid, n(t.achitat), true, true);
    }
    m_debits->setRowCount(static_cast<int>(b.debits.size()));
    for (int r = 0; r < m_debits->rowCount(); ++r) {
        const auto &d = b.debits[static_cast<size_t>(r)];
        setCell(m_debits, r, 0, dateText(d.dindata), false);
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
    m_total->setText(n(m_desk->totalToPay()));
    m_filling = false;
    updateValue();
}

void CollectionWindow::updateValue() { m_value->setText(n(m_desk->documentValue())); }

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
    m_filling = true;
    grid->item(row, column)->setText(n(kept));
    m_filling = false;
    updateValue();
}

void CollectionWindow::rowDoubleClicked(QTableWidget *grid, int row)
{
    const auto r = static_cast<size_t>(row);
    const auto &b = m_desk->balance();
    const int paid = grid == m_taxes ? TaxPaid : grid == m_debits ? DebitPaid : ClaimPaid;
    const int64_t deplata = grid == m_taxes ? b.taxes[r].deplata : grid == m_debits ? b.debits[r].deplata : b.claims[r].deplata;
    const int64_t achitat = grid == m_taxes ? b.taxes[r].achitat : grid == m_debits ? b.debits[r].achitat : b.claims[r].achitat;
    grid->item(row, paid)->setText(n(achitat == deplata ? 0 : deplata));
}

void CollectionWindow::operate()
{
    if (m_session.settings.adminLocked()) // the buttons are hidden; a shortcut must not reach here
        return;
    // An amount still being typed is posted first: the editor commits as it loses the focus.
    if (QWidget *focus = QApplication::focusWidget())
        for (auto *grid : {m_taxes, m_debits, m_claims})
            if (focus->parentWidget() == grid->viewport()) {
                button(QStringLiteral("&OPEREAZA"))->setFocus();
                QCoreApplication::processEvents();
            }
    if (!m_desk->operate())
        return;
    OperareDialog dialog(*m_desk, m_session, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.stored()) {
        m_desk->cancel();
        return;
    }
    m_lastStored = dialog.stored();
    if (m_lastStored->kind == DocumentKind::Receipt)
        printReceipt(this, m_session, *m_ui, m_lastStored->idchit);
    reload();
}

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

void CollectionWindow::history(bool household)
{
    const auto &h = m_desk->household();
    ReceiptHistoryWindow window(m_session, household ? std::optional<int64_t>(h.idgos) : std::nullopt,
                                household ? qs(h.numep + " - Istoric chitante.") : QStringLiteral("FARA DEBIT - Istoric chitante."),
                                this);
    window.exec();
    // A cancelled document gave its amounts back: the balance is computed again.
    if (window.changed()) {
        m_desk->setDate(m_desk->date());
        reload();
    }
}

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

// ---------------------------------------------------------------------------------------

OperareDialog::OperareDialog(CollectionDesk &desk, app::Session &session, QWidget *parent)
    : QDialog(parent), m_desk(desk), m_session(session), m_ui(std::make_unique<app::QtInteraction>(this))
{
    setWindowTitle(QStringLiteral("Operare"));
    const PendingDocument &doc = *desk.pending();
    const auto kind = doc.settlement.kind;
    auto *layout = new QVBoxLayout(this);
    m_grid = makeGrid(this, QStringLiteral("FCHITGrid"),
                      {QStringLiteral("Denumirea creantei"), QStringLiteral("Doc. jus."), QStringLiteral("Cod clasificare"),
                       QStringLiteral("Restanta:\nRamasita"), QStringLiteral("Restanta:\nMajorari"),
                       QStringLiteral("Curent:\nSold"), QStringLiteral("Curent:\nCurent"), QStringLiteral("Curent:\nMajorari"),
                       QStringLiteral("Curent:\nReduc."), QStringLiteral("TOTAL")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(m_grid, 1);

    auto *form = new QGridLayout;
    auto *total = new QLabel(QStringLiteral("TOTAL:  ") + n(doc.totalTyped), this);
    total->setObjectName(QStringLiteral("TotalL"));
    QFont big = total->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    total->setFont(big);
    form->addWidget(total, 0, 0, 1, 2);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("TipDoc"));
    m_series = new QLineEdit(this);
    m_series->setObjectName(QStringLiteral("SeriaL"));
    m_series->setReadOnly(true);
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("NumarC"));
    m_number->setMaxLength(10);
    m_number->setValidator(new QIntValidator(0, 2147483647, m_number));
    auto *date = new QLineEdit(qs(doc.date.toString()), this);
    date->setObjectName(QStringLiteral("DinData"));
    date->setReadOnly(true);
    m_payer = new QLineEdit(qs(doc.payer), this);
    m_payer->setObjectName(QStringLiteral("PlatitorE"));
    m_payer->setMaxLength(40);
    form->addWidget(new QLabel(QStringLiteral("Tip document"), this), 1, 0);
    form->addWidget(m_kind, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("Seria"), this), 1, 2);
    form->addWidget(m_series, 1, 3);
    auto *numberLabel = new QLabel(QStringLiteral("&Nr."), this);
    numberLabel->setBuddy(m_number);
    form->addWidget(numberLabel, 1, 4);
    form->addWidget(m_number, 1, 5);
    form->addWidget(new QLabel(QStringLiteral("din data"), this), 1, 6);
    form->addWidget(date, 1, 7);
    layout->addLayout(form);

    auto *who = new QGroupBox(QStringLiteral("ELEMENTE DE IDENTIFICARE A PLATITORULUI"), this);
    auto *w = new QGridLayout(who);
    const auto &h = desk.household();
    const auto show = [&](int row, int col, const QString &caption, const std::string &value) {
        w->addWidget(new QLabel(caption, who), row, col);
        auto *v = new QLabel(qs(value), who);
        QFont f = v->font();
        f.setBold(true);
        v->setFont(f);
        w->addWidget(v, row, col + 1);
    };
    show(0, 0, QStringLiteral("Titular"), h.numep);
    show(0, 2, QStringLiteral("Localitatea"), h.satul);
    show(1, 0, QStringLiteral("Adresa"), h.adresa);
    show(1, 2, QStringLiteral("Nr.unic ROL"), h.rol);
    show(2, 0, QStringLiteral("C.N.P./C.U.I."), h.cnp);
    auto *payerLabel = new QLabel(QStringLiteral("Cine &plateste"), who);
    payerLabel->setBuddy(m_payer);
    w->addWidget(payerLabel, 2, 2);
    w->addWidget(m_payer, 2, 3);
    w->setColumnStretch(1, 1);
    w->setColumnStretch(3, 1);
    layout->addWidget(who);

    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("&OPEREAZA"), this);
    auto *details = new QPushButton(QStringLiteral("Detalii / &Modificari"), this);
    auto *codes = new QPushButton(QStringLiteral("Coduri clasificare"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Renunt"), this);
    for (auto *b : {ok, details, codes, cancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->insertStretch(0);
    layout->addLayout(buttons);

    if (kind == DocumentKind::Receipt) {
        m_kind->addItems({QStringLiteral("CHITANTA"), QStringLiteral("VIRAMENT")});
    } else if (kind == DocumentKind::PaymentOrder) {
        m_kind->addItem(QStringLiteral("Ordin de plata"));
    } else {
        m_kind->addItem(QStringLiteral("Nota contabila"));
        m_payer->setEnabled(false);
    }
    connect(m_kind, &QComboBox::currentIndexChanged, this, &OperareDialog::kindChanged);
    connect(ok, &QPushButton::clicked, this, &OperareDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(details, &QPushButton::clicked, this, &OperareDialog::details);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, &OperareDialog::details);
    connect(codes, &QPushButton::clicked, this, [this] {
        storage::CodesWindow window(m_session, this);
        window.exec();
        m_desk.reloadCodes();
        fillGrid();
    });
    // Enter moves to the next field and, on the payer, operates.
    app::installEnterNavigation(this, {m_kind, m_number, m_payer}, ok);
    kindChanged();
    fillGrid();
    resize(1180, 560);
    (kind == DocumentKind::Receipt ? static_cast<QWidget *>(m_payer) : m_number)->setFocus();
}

OperareDialog::~OperareDialog() = default;

void OperareDialog::kindChanged()
{
    const PendingDocument &doc = *m_desk.pending();
    if (doc.settlement.kind == DocumentKind::Receipt && m_kind->currentIndex() == 0) {
        m_series->setText(qs(doc.series));
        m_number->setText(n(doc.number));
        m_number->setEnabled(false);
    } else if (doc.settlement.kind == DocumentKind::Receipt) {
        m_series->setText(QStringLiteral("-"));
        m_number->clear();
        m_number->setEnabled(true);
    } else {
        m_series->setText(QStringLiteral("-"));
        m_number->setEnabled(true);
    }
}

void OperareDialog::fillGrid()
{
    const auto &lines = m_desk.pending()->lines;
    m_grid->setRowCount(static_cast<int>(lines.size()));
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        const auto &l = lines[static_cast<size_t>(r)];
        setCell(m_grid, r, 0, qs(l.denum.empty() ? l.grupa : l.grupa + " - " + l.denum), false);
        setCell(m_grid, r, 1, qs(l.docjus), false);
        setCell(m_grid, r, 2, qs(l.codclas), false);
        const auto &a = l.amounts;
        const int64_t v[7] = {a.restanta, a.majorest, a.depozit, a.curent, a.major, a.reducere, l.total()};
        for (int c = 0; c < 7; ++c)
            setCell(m_grid, r, c + 3, n(v[c]), true);
    }
    if (m_grid->rowCount() > 0)
        m_grid->selectRow(0);
}

void OperareDialog::details()
{
    const int row = m_grid->currentRow();
    if (row < 0) {
        m_ui->error("Detalii / Modificari", "Nu aveti ce modifica!");
        return;
    }
    DetailsDialog dialog(m_desk, static_cast<size_t>(row), this);
    if (dialog.exec() == QDialog::Accepted)
        fillGrid();
}

void OperareDialog::confirm()
{
    Confirmation choice;
    choice.virament = m_desk.pending()->settlement.kind == DocumentKind::Receipt && m_kind->currentIndex() == 1;
    choice.number = wholeNumber(m_number->text()).value_or(0);
    choice.payer = m_payer->text().toStdString();
    if (auto stored = m_desk.confirm(choice)) {
        m_stored = stored;
        accept();
    }
}

// ---------------------------------------------------------------------------------------

DetailsDialog::DetailsDialog(CollectionDesk &desk, size_t line, QWidget *parent)
    : QDialog(parent), m_desk(desk), m_line(line), m_ui(std::make_unique<app::QtInteraction>(this))
{
    setWindowTitle(QStringLiteral("Detalii / Modificari"));
    const auto &l = desk.pending()->lines.at(line);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(qs(l.grupa), this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    auto *form = new QGridLayout;
    const std::pair<const char *, const char *> names[6] = {{"Restanta", "Ramas&ita"}, {"Majorest", "M&ajorare"},
                                                            {"Depozit", "&Plusuri"},   {"Curent", "&Curente"},
                                                            {"Reducere", "R&educere"}, {"Major", "Ma&jorari"}};
    const int64_t values[6] = {l.amounts.restanta, l.amounts.majorest, l.amounts.depozit,
                               l.amounts.curent,   l.amounts.reducere, l.amounts.major};
    for (int i = 0; i < 6; ++i) {
        auto *e = new QLineEdit(n(values[i]), this);
        e->setObjectName(QString::fromLatin1(names[i].first));
        e->setValidator(new QIntValidator(-999999, 999999, e));
        e->setAlignment(Qt::AlignRight);
        auto *label = new QLabel(QString::fromLatin1(names[i].second), this);
        label->setBuddy(e);
        form->addWidget(label, i, 0);
        form->addWidget(e, i, 1);
        m_fields << e;
    }
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    auto *save = new QPushButton(QStringLiteral("&Memoreaza"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Renunt"), this);
    save->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &DetailsDialog::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    app::installEnterNavigation(this, {m_fields.begin(), m_fields.end()}, save);
    m_fields[0]->setFocus();
}

DetailsDialog::~DetailsDialog() = default;

QLineEdit *DetailsDialog::field(const QString &name) const
{
    for (auto *f : m_fields)
        if (f->objectName() == name)
            return f;
    return nullptr;
}

void DetailsDialog::save()
{
    const auto v = [this](int i) { return wholeNumber(m_fields[i]->text()).value_or(0); };
    LineAmounts a;
    a.restanta = v(0);
    a.majorest = v(1);
    a.depozit = v(2);
    a.curent = v(3);
    a.reducere = v(4);
    a.major = v(5);
    if (m_desk.correctLine(m_line, a))
        accept();
}

} // namespace kadrela::collections::ui
