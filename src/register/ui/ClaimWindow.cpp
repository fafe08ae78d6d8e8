/*
 * Builds a modal Qt dialog for one fee or fine: it fills the fields from a ClaimForm and reads
 * them back into a new ClaimForm on save. The constructor lays out the widgets and wires the
 * buttons. It then loads the claim names from the session's data folder before calling fill(),
 * because fill() can only select a name that is already in the combo box. Saving checks only the
 * date here and hands everything else to the injected Store callback; a true result closes the
 * dialog through accept(). The "Coduri clasificare" button opens the codes window and then reloads
 * the names, keeping the selected one.
 */
#include "register/ui/ClaimWindow.h"

#include "app/ui/Operation.h"
#include "register/claims.h"
#include "storage/startup.h"

#include "app/ui/Fields.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "storage/ui/CodesWindow.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::reg {

namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString qt(const std::string &s) { return QString::fromStdString(s); }

// Puts a field and a unit label in a row with no margins. The trailing stretch keeps both at the
// left of the form cell instead of letting the field widen.
QWidget *withUnit(QWidget *field, const QString &unit, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(field);
    row->addWidget(new QLabel(unit, box));
    row->addStretch(1);
    return box;
}

// Text that Decimal::fromString cannot parse, an empty field included, becomes a
// default-constructed Decimal rather than an error, so form() never fails on a bad amount.
base::Decimal amountOf(const QLineEdit *field)
{
    return base::Decimal::fromString(field->text().toStdString()).value_or(base::Decimal());
}

} // namespace

ClaimWindow::ClaimWindow(app::Session &session, const QString &title, const ClaimForm &form, Store store, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_store(std::move(store))
{
    setObjectName(QStringLiteral("TFTaxe"));
    setWindowTitle(QStringLiteral("Taxe / Amenzi"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(title, this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    heading->setFont(bold);
    layout->addWidget(heading);

    auto *fields = new QFormLayout;
    fields->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_date = new QLineEdit(this);
    m_date->setObjectName(QStringLiteral("DinData"));
    m_date->setInputMask(QStringLiteral("99.99.9999"));
    m_claim = new QComboBox(this);
    m_claim->setObjectName(QString::fromLatin1(kClaimFieldName));
    m_claim->setEditable(false);
    m_claim->setMinimumContentsLength(30);
    m_number = new app::NumberField({10, 0, false}, this);
    m_number->setObjectName(QStringLiteral("Nr"));
    m_explanation = new QLineEdit(this);
    m_explanation->setObjectName(QStringLiteral("DOCJUS"));
    m_explanation->setMaxLength(50);
    m_current = new app::NumberField({10, 0, false}, this);
    m_current->setObjectName(QString::fromLatin1(kClaimFieldCurrent));
    m_arrears = new app::NumberField({10, 0, true}, this);
    m_arrears->setObjectName(QString::fromLatin1(kClaimFieldArrears));
    m_reduction = new app::NumberField({10, 0, true}, this);
    m_reduction->setObjectName(QString::fromLatin1(kClaimFieldReduction));
    fields->addRow(QStringLiteral("Din data de"), m_date);
    fields->addRow(QStringLiteral("Denumirea creantei"), m_claim);
    fields->addRow(QStringLiteral("Doc. justificativ  Numarul"), m_number);
    fields->addRow(QStringLiteral("Explicatii"), m_explanation);
    fields->addRow(QStringLiteral("Suma curenta"), withUnit(m_current, QStringLiteral("lei"), this));
    fields->addRow(QStringLiteral("Restanta"), withUnit(m_arrears, QStringLiteral("lei"), this));
    fields->addRow(QStringLiteral("Reducere"), withUnit(m_reduction, QStringLiteral("lei"), this));
    layout->addLayout(fields);

    m_save = new QPushButton(QStringLiteral("&Memoreaza"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Renunt"), this);
    auto *codes = new QPushButton(QStringLiteral("Coduri clasificare"), this);
    layout->addLayout(app::dialogButtonRow({codes, m_save, cancel}));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Runs the codes window modally, then rebuilds the name list with the current text. The same
    // claim stays selected even if the codes were edited or its name was removed.
    connect(codes, &QPushButton::clicked, this, [this] {
        storage::CodesWindow w(m_session, this);
        w.exec();
        loadClaimNames(m_claim->currentText().toStdString());
    });
    connect(m_save, &QPushButton::clicked, this, [this] {
        app::QtInteraction ui(this);
        // The date is the only check made before the store. Without it, form() would quietly
        // replace an unparsable date with today's.
        if (!base::Date::parse(m_date->text().toStdString())) {
            ui.fieldProblem("DinData", "Data este incorecta!");
            return;
        }
        ClaimForm typed = this->form();
        // The lambda yields false when no store was passed, so the dialog stays open. typed is
        // passed by reference, and the store may change it.
        const bool closes = app::runOperation(ui, "Eroare", [&] { return m_store && m_store(typed, ui); });
        m_explanation->setText(qt(typed.explanation)); // as squeezed
        if (closes)
            accept();
    });
    app::installEnterNavigation(this, {m_date, m_claim, m_number, m_explanation, m_current, m_arrears, m_reduction}, m_save);

    // Names must be loaded before fill(), which only selects among existing combo items.
    loadClaimNames(form.claim);
    fill(form);
    // Called after fill(), so it receives the field already holding the form's date.
    app::offerFiscalYearDate(m_date, storage::FiscalYear);
    m_date->setFocus();
}

void ClaimWindow::loadClaimNames(const std::string &select)
{
    // Cleared first so that a reload after the codes window does not duplicate entries.
    m_claim->clear();
    app::QtInteraction ui(this);
    app::runOperation(ui, "Eroare", [&] {
        // The names are read from the session's data folder on every call, so edits made in the
        // codes window show up.
        for (const auto &name : claimNames(m_session.dataFolder()))
            m_claim->addItem(qt(name));
    });
    // A stored claim whose name is no longer among the codes still shows its name.
    if (!select.empty() && m_claim->findText(qt(select)) < 0)
        m_claim->addItem(qt(select));
    // When select is not found, findText gives -1 and max() falls back to the first item. Example:
    // a stored name missing from three codes was appended above at index 3, and index 3 is
    // selected.
    m_claim->setCurrentIndex(std::max(0, m_claim->findText(qt(select))));
}

void ClaimWindow::fill(const ClaimForm &form)
{
    m_date->setText(qt(form.date.toString()));
    // Skipped for an empty claim, so the selection made by loadClaimNames stays.
    if (!form.claim.empty())
        m_claim->setCurrentIndex(std::max(0, m_claim->findText(qt(form.claim))));
    m_number->setText(QString::number(form.number));
    m_explanation->setText(qt(form.explanation));
    // The amounts are shown through truncated(), so the fields can display a different value from
    // the one held in the form.
    m_current->setText(qt(form.current.truncated().toString()));
    m_arrears->setText(qt(form.arrears.truncated().toString()));
    m_reduction->setText(qt(form.reduction.truncated().toString()));
}

ClaimForm ClaimWindow::form() const
{
    ClaimForm f;
    // The fallback to today only matters for callers that read form() without the date check in
    // the save handler.
    f.date = base::Date::parse(m_date->text().toStdString()).value_or(base::Date::today());
    f.claim = m_claim->currentText().toStdString();
    f.number = m_number->text().toLongLong();
    f.explanation = m_explanation->text().toStdString();
    f.current = amountOf(m_current);
    f.arrears = amountOf(m_arrears);
    f.reduction = amountOf(m_reduction);
    return f;
}

// Defined here, not inline in the header, because converting app::NumberField* to QLineEdit* needs
// the complete NumberField type, and the header only forward-declares it.
QLineEdit *ClaimWindow::numberField() const { return m_number; }
QLineEdit *ClaimWindow::currentField() const { return m_current; }
QLineEdit *ClaimWindow::arrearsField() const { return m_arrears; }
QLineEdit *ClaimWindow::reductionField() const { return m_reduction; }

} // namespace kadrela::reg
