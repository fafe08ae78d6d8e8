/*
 * Builds a four-field form (justifying text, kind, amount, date) from an initial operation. On
 * Memoreaza it turns the fields back into a CashOperation and hands it to the caller's save
 * callback. The dialog closes as accepted only when that callback returns true, so a refused save
 * leaves it open for correction. A date that does not parse stops before the callback is reached.
 */
#include "collections/ui/CashOperationDialog.h"

#include "app/ui/Fields.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "collections/ui/CashBookFields.h"
#include "storage/startup.h"

#include <QComboBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::collections::ui {

namespace {

QString qs(const std::string &s) { return QString::fromStdString(s); }
QString n(int64_t v) { return QString::number(v); }

} // namespace

CashOperationDialog::CashOperationDialog(const QString &title, const std::vector<std::string> &texts,
                                         const CashOperation &initial, std::function<bool(const CashOperation &)> save,
                                         QWidget *parent)
    : QDialog(parent), m_save(std::move(save)), m_ui(std::make_unique<app::QtInteraction>(this))
{
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QGridLayout;
    m_text = new QComboBox(this);
    m_text->setObjectName(QStringLiteral("DocJus"));
    m_text->setEditable(true);
    // The offered texts fill the drop-down first, and the edit text is set afterwards, so the
    // initial docjus shows even when it is not one of them.
    for (const auto &t : texts)
        m_text->addItem(qs(t));
    m_text->setEditText(qs(initial.docjus));
    m_text->lineEdit()->setMaxLength(50);
    m_text->setMinimumWidth(360);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("TipOp"));
    m_kind->addItems({QStringLiteral("INCASARE"), QStringLiteral("PLATA")});
    // Index 0 is INCASARE and index 1 is PLATA, and store reads the kind back by the same index.
    m_kind->setCurrentIndex(initial.payment ? 1 : 0);
    // A zero or negative initial amount leaves the field empty instead of showing it.
    m_amount = new QLineEdit(initial.amount > 0 ? n(initial.amount) : QString(), this);
    m_amount->setObjectName(QStringLiteral("Suma"));
    // Only whole numbers from 0 to 999999 are accepted; an empty field is still possible and store
    // reads it as 0.
    m_amount->setValidator(new QIntValidator(0, 999999, m_amount));
    m_amount->setAlignment(Qt::AlignRight);
    m_date = dateField(this, "DataOp", initial.date);
    app::offerFiscalYearDate(m_date, storage::FiscalYear);
    // Puts the caption in column 0 and the field in column 1 of row r; the buddy makes the
    // caption's & shortcut focus the field.
    const auto row = [&](int r, const QString &caption, QWidget *w) {
        auto *l = new QLabel(caption, this);
        l->setBuddy(w);
        form->addWidget(l, r, 0);
        form->addWidget(w, r, 1);
    };
    row(0, QStringLiteral("Document &justificativ"), m_text);
    row(1, QStringLiteral("&Tipul operatiunii"), m_kind);
    row(2, QStringLiteral("&Suma (lei)"), m_amount);
    row(3, QStringLiteral("din &data"), m_date);
    layout->addLayout(form);
    auto *ok = new QPushButton(QStringLiteral("&Memoreaza"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Renunt"), this);
    layout->addLayout(app::dialogButtonRow({ok, cancel}));
    connect(ok, &QPushButton::clicked, this, &CashOperationDialog::store);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter moves on from every field, the last one stores.
    app::installEnterNavigation(this, {m_text, m_kind, m_amount, m_date}, ok);
    m_text->setFocus();
}

CashOperationDialog::~CashOperationDialog() = default;

// Finds one of the four fields by the object name given in the constructor (DocJus, TipOp, Suma,
// DataOp); any other name gives nullptr.
QWidget *CashOperationDialog::field(const QString &name) const
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_text, m_kind, m_amount, m_date})
        if (w->objectName() == name)
            return w;
    return nullptr;
}

// Only the date is checked here: the amount is read as 0 when blank, and the text is taken as
// typed, at most 50 characters.
void CashOperationDialog::store()
{
    const auto date = base::Date::parse(m_date->text().toStdString());
    if (!date) {
        // The problem is reported against the date field's object name.
        m_ui->fieldProblem("DataOp", "Data incorecta!");
        return;
    }
    CashOperation op;
    op.docjus = m_text->currentText().toStdString();
    op.payment = m_kind->currentIndex() == 1;
    op.amount = m_amount->text().trimmed().toLongLong();
    op.date = *date;
    // A false result from the callback keeps the dialog open with the values as entered.
    if (m_save(op))
        accept();
}

} // namespace kadrela::collections::ui
