/*
 * Builds the period dialog: two date fields that start at today, a transfers option shown only
 * when the constructor is asked to offer it, and the choose and cancel buttons. Choosing parses
 * both dates, reports the first one that is wrong on its own field, then lets reports::checkPeriod
 * refuse the pair. Only when all of these pass are the dates stored and the dialog accepted, so
 * from() and to() mean something only after an accepted showing.
 */
#include "collections/ui/PeriodDialog.h"

#include "app/ui/Fields.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "collections/ui/CashBookFields.h"
#include "reports/cash_desk_lists.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::collections::ui {

PeriodDialog::PeriodDialog(bool offerTransfers, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<app::QtInteraction>(this))
{
    setWindowTitle(QStringLiteral("Alegeti perioada"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QGridLayout;
    m_from = dateField(this, "Data0", base::Date::today());
    m_to = dateField(this, "Data1", base::Date::today());
    auto *fromLabel = new QLabel(QStringLiteral("&Incepand cu data"), this);
    fromLabel->setBuddy(m_from);
    auto *toLabel = new QLabel(QStringLiteral("&terminand cu data"), this);
    toLabel->setBuddy(m_to);
    form->addWidget(fromLabel, 0, 0);
    form->addWidget(m_from, 0, 1);
    form->addWidget(toLabel, 1, 0);
    form->addWidget(m_to, 1, 1);
    m_transfers = new QCheckBox(QStringLiteral("Inclusiv platile prin virament"), this);
    m_transfers->setObjectName(QStringLiteral("ViramInclusiv"));
    // A hidden option stays in the layout; withTransfers tests its visibility, so a hidden box
    // never counts even if it is checked.
    m_transfers->setVisible(offerTransfers);
    form->addWidget(m_transfers, 2, 0, 1, 2);
    layout->addLayout(form);
    auto *ok = new QPushButton(QStringLiteral("Am ales"), this);
    auto *cancel = new QPushButton(QStringLiteral("Renunt"), this);
    layout->addLayout(app::dialogButtonRow({ok, cancel}));
    connect(ok, &QPushButton::clicked, this, &PeriodDialog::choose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter is routed through the two dates and the option, ending on the choose button.
    app::installEnterNavigation(this, {m_from, m_to, m_transfers}, ok);
    m_from->setFocus();
}

PeriodDialog::~PeriodDialog() = default;

// isVisibleTo(this) rather than isVisible, so the answer stays the same before the dialog is shown
// and after it is closed.
bool PeriodDialog::withTransfers() const { return m_transfers->isVisibleTo(const_cast<PeriodDialog *>(this)) && m_transfers->isChecked(); }

void PeriodDialog::choose()
{
    // Both dates are parsed first, but a bad start date is reported before a bad end date.
    const auto from = base::Date::parse(m_from->text().toStdString());
    const auto to = base::Date::parse(m_to->text().toStdString());
    if (!from) {
        m_ui->fieldProblem("Data0", "Data incorecta!");
        return;
    }
    if (!to) {
        m_ui->fieldProblem("Data1", "Data incorecta!");
        return;
    }
    // checkPeriod gets the interaction so it can say why it refuses; on refusal the dialog stays
    // open and the stored dates keep their previous values.
    if (!reports::checkPeriod(*m_ui, *from, *to))
        return;
    m_chosenFrom = *from;
    m_chosenTo = *to;
    accept();
}

} // namespace kadrela::collections::ui
