/*
 * A form over a NoDebitDocument, which holds the kind, date, holder, lines, numbering and total;
 * the widgets feed it and redraw from it. The constructor builds the document from the session's
 * data folder, with the session user as collector, and then lays out the fields. A change of kind
 * goes to the document and refreshes the series and number shown. Adding and removing lines edit
 * the document and then redraw the grid and the total. "&Opereaza" copies the header fields into
 * the document and stores it; the dialog is accepted only when that store returns a result, which
 * stored() then exposes.
 */
#include "collections/ui/NoDebitWindow.h"

#include "app/ui/Fields.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "storage/startup.h"
#include "storage/ui/CodesWindow.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kadrela::collections::ui {

namespace {
// Converts a std::string to a QString, reading its bytes as UTF-8.
QString qs(const std::string &s) { return QString::fromStdString(s); }
} // namespace

// m_ui is declared before m_doc, so it already exists when the body hands *m_ui to the document.
NoDebitWindow::NoDebitWindow(app::Session &session, QWidget *parent)
    : QDialog(parent), m_session(session), m_ui(std::make_unique<app::QtInteraction>(this))
{
    // The collector is built from the logged-in user's name and identity, and the document gets
    // the window's interaction.
    m_doc = std::make_unique<NoDebitDocument>(session.dataFolder(), Collector{session.user.name, session.user.identity},
                                              *m_ui);
    setWindowTitle(QStringLiteral("Operatiuni fara debit"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QGridLayout;
    // Every field gets an object name so that field() can find it by name; a max of 0 or less
    // keeps Qt's default length.
    const auto edit = [this](const char *name, int max) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        if (max > 0)
            e->setMaxLength(max);
        return e;
    };
    const auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("TipOperatiune"));
    m_kind->addItems({QStringLiteral("INCASARE"), QStringLiteral("PLATA")});
    // Ten characters fit the mask of two digits, dot, two digits, dot, four digits; the field
    // starts from the document's date.
    m_dateField = edit("DataOperatiune", 10);
    m_dateField->setInputMask(QStringLiteral("99.99.9999"));
    m_dateField->setText(qs(m_doc->date.toString()));
    app::offerFiscalYearDate(m_dateField, storage::FiscalYear);
    // Series and number are read-only because showNumbering fills them from the document, not from
    // typing.
    m_series = edit("ChitSeria", 10);
    m_series->setReadOnly(true);
    m_number = edit("ChitNr", 10);
    m_number->setReadOnly(true);
    // Left empty here; showNumbering sets its text because the label depends on the kind.
    m_seriesLabel = new QLabel(this);
    form->addWidget(label(QStringLiteral("&Tipul operatiunii"), m_kind), 0, 0);
    form->addWidget(m_kind, 0, 1);
    form->addWidget(label(QStringLiteral("din &data"), m_dateField), 0, 2);
    form->addWidget(m_dateField, 0, 3);
    form->addWidget(m_seriesLabel, 0, 4);
    form->addWidget(m_series, 0, 5);
    form->addWidget(new QLabel(QStringLiteral("Nr."), this), 0, 6);
    form->addWidget(m_number, 0, 7);

    // The holder's name is kept and printed in upper case; the code holds digits only.
    m_name = new app::UpperField(40, this);
    m_name->setObjectName(QStringLiteral("NUMEP"));
    m_cnp = new app::DigitsField(13, this);
    m_cnp->setObjectName(QStringLiteral("CNP"));
    m_address = edit("Adresa", 40);
    m_payer = edit("Platitor", 40);
    m_person = new QComboBox(this);
    m_person->setObjectName(QStringLiteral("TipPersoana"));
    m_person->addItems({QStringLiteral("Fizica"), QStringLiteral("Juridica")});
    form->addWidget(label(QStringLiteral("Tit&ular"), m_name), 1, 0);
    form->addWidget(m_name, 1, 1, 1, 3);
    form->addWidget(label(QStringLiteral("&C.N.P. / C.F."), m_cnp), 1, 4);
    form->addWidget(m_cnp, 1, 5, 1, 3);
    form->addWidget(label(QStringLiteral("Adr&esa"), m_address), 2, 0);
    form->addWidget(m_address, 2, 1, 1, 3);
    form->addWidget(label(QStringLiteral("&Platitor"), m_payer), 2, 4);
    form->addWidget(m_payer, 2, 5, 1, 3);
    form->addWidget(label(QStringLiteral("Tip pe&rsoana"), m_person), 3, 0);
    form->addWidget(m_person, 3, 1);

    m_claim = new QComboBox(this);
    m_claim->setObjectName(QStringLiteral("Grupa"));
    m_claim->setEditable(false);
    m_details = edit("Explic", 50);
    // Six characters and the 0..999999 validator allow whole amounts only; add() reads them with
    // toLongLong, so an empty field arrives as 0 and addLine decides what to do with it.
    m_amount = edit("Suma", 6);
    m_amount->setValidator(new QIntValidator(0, 999999, m_amount));
    m_amount->setAlignment(Qt::AlignRight);
    form->addWidget(label(QStringLiteral("Co&ntul"), m_claim), 4, 0);
    form->addWidget(m_claim, 4, 1, 1, 3);
    form->addWidget(label(QStringLiteral("Deta&lii"), m_details), 4, 4);
    form->addWidget(m_details, 4, 5, 1, 3);
    form->addWidget(label(QStringLiteral("SU&MA"), m_amount), 5, 0);
    form->addWidget(m_amount, 5, 1);
    form->addWidget(new QLabel(QStringLiteral("LEI"), this), 5, 2);
    form->setColumnStretch(1, 2);
    form->setColumnStretch(5, 2);
    layout->addLayout(form);

    auto *lineButtons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("&Adauga pe chitanta"), this);
    auto *del = new QPushButton(QStringLiteral("&Sterge de pe chitanta"), this);
    auto *codes = new QPushButton(QStringLiteral("Coduri clasificare"), this);
    for (auto *b : {add, del, codes}) {
        b->setAutoDefault(false);
        lineButtons->addWidget(b);
    }
    lineButtons->addStretch();
    layout->addLayout(lineButtons);

    // Three read-only columns with whole-row selection, so currentRow() names the line that
    // remove() deletes.
    m_grid = new QTableWidget(0, 3, this);
    m_grid->setObjectName(QStringLiteral("Grid"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Contul"), QStringLiteral("Detalii"), QStringLiteral("Suma")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    layout->addWidget(m_grid, 1);

    auto *bottom = new QHBoxLayout;
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("TotalL"));
    QFont big = m_total->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    m_total->setFont(big);
    bottom->addWidget(new QLabel(QStringLiteral("TOTAL"), this));
    bottom->addWidget(m_total);
    bottom->addStretch();
    auto *ok = new QPushButton(QStringLiteral("&Opereaza"), this);
    auto *close = new QPushButton(QStringLiteral("&Inchide"), this);
    for (auto *b : {ok, close}) {
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    layout->addLayout(bottom);

    // The indices follow the addItems order above: 0 is INCASARE (Receipt) and 1 is PLATA
    // (Payment).
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_doc->setKind(i == 0 ? NoDebitKind::Receipt : NoDebitKind::Payment);
        showNumbering();
    });
    // The field has upper-cased the text by now: copy what it shows, not what was typed.
    connect(m_name, &QLineEdit::textEdited, this, [this] {
        // textEdited fires only on user edits, not on setText, and each edit overwrites any payer
        // typed before.
        m_doc->setTitular(m_name->text().toStdString());
        m_payer->setText(m_name->text());
    });
    connect(add, &QPushButton::clicked, this, &NoDebitWindow::add);
    connect(del, &QPushButton::clicked, this, &NoDebitWindow::remove);
    connect(ok, &QPushButton::clicked, this, &NoDebitWindow::operate);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The codes window may change the codes, so the claim list is rebuilt after it closes.
    connect(codes, &QPushButton::clicked, this, [this] {
        storage::CodesWindow window(m_session, this);
        window.exec();
        reloadClaims();
    });
    // Enter moves to the next field; Enter on the amount adds the line.
    app::installEnterNavigation(
        this, {m_kind, m_dateField, m_name, m_cnp, m_address, m_payer, m_person, m_claim, m_details, m_amount}, add);

    // Claims, numbering and grid are first drawn from the document's initial state; the total
    // label stays empty until fillGrid runs.
    reloadClaims();
    showNumbering();
    fillGrid();
    resize(1000, 600);
    m_name->setFocus();
}

NoDebitWindow::~NoDebitWindow() = default;

// Finds a field by the object name given above; an unknown name gives null.
QLineEdit *NoDebitWindow::field(const QString &name) const { return findChild<QLineEdit *>(name); }
QString NoDebitWindow::totalText() const { return m_total->text(); }

void NoDebitWindow::showNumbering()
{
    m_seriesLabel->setText(qs(m_doc->seriesLabel()));
    m_series->setText(qs(m_doc->seriesShown()));
    m_number->setText(QString::number(m_doc->numberShown()));
}

// The selection is kept by text. If the previous claim is no longer listed, findText gives -1 and
// the combo ends with nothing selected.
void NoDebitWindow::reloadClaims()
{
    const QString current = m_claim->currentText();
    m_claim->clear();
    for (const auto &c : m_doc->claims())
        m_claim->addItem(qs(c));
    m_claim->setCurrentIndex(m_claim->findText(current));
}

// The person type is copied first so the document sees the current choice when it adds the line.
// If addLine refuses, the typed values stay for correction. On success the new last row is
// selected, details and amount are cleared and focus goes back to the claim for the next line.
void NoDebitWindow::add()
{
    m_doc->legalPerson = m_person->currentIndex() == 1;
    if (!m_doc->addLine(m_claim->currentText().toStdString(), m_details->text().toStdString(),
                        m_amount->text().toLongLong()))
        return;
    fillGrid();
    m_grid->selectRow(m_grid->rowCount() - 1);
    m_details->clear();
    m_amount->clear();
    m_claim->setFocus();
}

void NoDebitWindow::remove()
{
    // With no row selected currentRow() is -1, which is clamped to 0, so the first line is the one
    // removed; the grid is redrawn only when removeLine reports a change.
    if (m_doc->removeLine(static_cast<size_t>(std::max(0, m_grid->currentRow()))))
        fillGrid();
}

// Rebuilds every row from the document's lines; setRowCount trims or extends the grid to the line
// count, and the total comes from the document, not from summing the cells.
void NoDebitWindow::fillGrid()
{
    const auto &lines = m_doc->lines();
    m_grid->setRowCount(static_cast<int>(lines.size()));
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        const auto &l = lines[static_cast<size_t>(r)];
        m_grid->setItem(r, 0, new QTableWidgetItem(qs(l.grupa)));
        m_grid->setItem(r, 1, new QTableWidgetItem(qs(l.denum)));
        auto *amount = new QTableWidgetItem(QString::number(l.amount));
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_grid->setItem(r, 2, amount);
    }
    m_total->setText(QString::number(m_doc->total()));
}

// A date that fails to parse leaves the document's previous date in place. m_stored is set inside
// the operation, and the dialog stays open when runOperation fails or store() returns nothing.
void NoDebitWindow::operate()
{
    if (const auto d = base::Date::parse(m_dateField->text().toStdString()))
        m_doc->date = *d;
    m_doc->setTitular(m_name->text().toStdString());
    m_doc->cnp = m_cnp->text().toStdString();
    m_doc->address = m_address->text().toStdString();
    m_doc->payer = m_payer->text().toStdString();
    m_doc->legalPerson = m_person->currentIndex() == 1;
    if (!app::runOperation(*m_ui, "Operatiuni fara debit", [&] { m_stored = m_doc->store(); }))
        return;
    if (m_stored)
        accept();
}

} // namespace kadrela::collections::ui
