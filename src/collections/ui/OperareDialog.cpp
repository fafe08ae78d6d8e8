/*
 * Confirms the desk's pending document: it shows the lines, the typed total, the document type,
 * series, number, date and the payer's identity. The user picks the document type and number,
 * edits the payer and can open a line's details or the classification codes; the grid is redrawn
 * from the desk after either one. Confirm packs the choices into a Confirmation for the desk and
 * accepts only when the desk returns a stored document. Every method dereferences desk.pending()
 * without a check, so it must be non-null for as long as the dialog lives.
 */
#include "collections/ui/OperareDialog.h"

#include "app/ui/Fields.h"
#include "app/ui/QtInteraction.h"
#include "collections/ui/DeskCells.h"
#include "collections/ui/DetailsDialog.h"
#include "storage/ui/CodesWindow.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kadrela::collections::ui {

namespace {

QString qs(const std::string &s) { return QString::fromStdString(s); }
// Formats an integer amount or number as decimal text.
QString n(int64_t v) { return QString::number(v); }

} // namespace

OperareDialog::OperareDialog(CollectionDesk &desk, app::Session &session, QWidget *parent)
    : QDialog(parent), m_desk(desk), m_session(session), m_ui(std::make_unique<app::QtInteraction>(this))
{
    setWindowTitle(QStringLiteral("Operare"));
    // Dereferenced unchecked: the dialog may only be opened while the desk holds a pending
    // document.
    const PendingDocument &doc = *desk.pending();
    const auto kind = doc.settlement.kind;
    auto *layout = new QVBoxLayout(this);
    // Ten columns: three text columns, then the seven amounts written by fillGrid in the same
    // order.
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
    // Set once from totalTyped; fillGrid does not touch it, even after a details edit.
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
    // Up to ten digits, limited to the range of a 32-bit signed int.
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

    // The offered types depend on the settlement: a receipt gets CHITANTA (index 0) and VIRAMENT
    // (index 1), a payment order one item, and any other kind a single accounting note whose payer
    // field is disabled.
    if (kind == DocumentKind::Receipt) {
        m_kind->addItems({QStringLiteral("CHITANTA"), QStringLiteral("VIRAMENT")});
    } else if (kind == DocumentKind::PaymentOrder) {
        m_kind->addItem(QStringLiteral("Ordin de plata"));
    } else {
        m_kind->addItem(QStringLiteral("Nota contabila"));
        m_payer->setEnabled(false);
    }
    // Connected after the items are added, so filling the combo does not call kindChanged; the
    // explicit call below sets the first state.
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

// A receipt as CHITANTA shows the document's series and number and locks the number. A receipt as
// VIRAMENT shows "-" and clears the number for typing. Other kinds show "-" and unlock the number
// without clearing it.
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
        // With grupa "A" and denum "B" the cell reads "A - B"; an empty denum leaves just "A".
        setCell(m_grid, r, 0, qs(l.denum.empty() ? l.grupa : l.grupa + " - " + l.denum), false);
        setCell(m_grid, r, 1, qs(l.docjus), false);
        setCell(m_grid, r, 2, qs(l.codclas), false);
        const auto &a = l.amounts;
        // The seven values fill columns 3 to 9 in header order; depozit appears under
        // "Curent:\nSold", and the last one is the line's own total().
        const int64_t v[7] = {a.restanta, a.majorest, a.depozit, a.curent, a.major, a.reducere, l.total()};
        for (int c = 0; c < 7; ++c)
            setCell(m_grid, r, c + 3, n(v[c]), true);
    }
    // Selecting the first row lets "Detalii / Modificari" work without a click first.
    if (m_grid->rowCount() > 0)
        m_grid->selectRow(0);
}

void OperareDialog::details()
{
    // With no row selected currentRow() is -1, which is reported instead of opening the details.
    const int row = m_grid->currentRow();
    if (row < 0) {
        m_ui->error("Detalii / Modificari", "Nu aveti ce modifica!");
        return;
    }
    // The details dialog works on the desk's line at this index; the grid is redrawn only when it
    // is accepted.
    DetailsDialog dialog(m_desk, static_cast<size_t>(row), this);
    if (dialog.exec() == QDialog::Accepted)
        fillGrid();
}

void OperareDialog::confirm()
{
    Confirmation choice;
    // Virament is only possible for a receipt with the second type chosen.
    choice.virament = m_desk.pending()->settlement.kind == DocumentKind::Receipt && m_kind->currentIndex() == 1;
    // A number that wholeNumber cannot read is sent as 0, and the desk decides whether it is
    // acceptable.
    choice.number = wholeNumber(m_number->text()).value_or(0);
    choice.payer = m_payer->text().toStdString();
    // When the desk returns nothing the dialog stays open for corrections.
    if (auto stored = m_desk.confirm(choice)) {
        m_stored = stored;
        accept();
    }
}

} // namespace kadrela::collections::ui
