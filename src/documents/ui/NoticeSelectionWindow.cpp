/*
 * Shows the payment-notice dialog and fills a NoticeSelection from its fields when Report is
 * pressed. A function-local Remembered record carries the last values from one opening to the next
 * while the program runs. The constructor reads that record and report writes it back. The dialog
 * accepts only when validateNoticeSelection returns true.
 */
#include "documents/ui/NoticeSelectionWindow.h"

#include "app/ui/Fields.h"
#include "documents/payment_notices.h"
#include "app/ui/QtInteraction.h"
#include "documents/ui/DocumentWidgets.h"

#include <QComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::documents::ui {

namespace {

// What the window showed when it was last closed, while the program runs.
struct Remembered {
    // set stays false until the first report. Until then the locality starts with nothing
    // selected.
    bool set = false;
    std::string locality;
    QString first = QStringLiteral("0"), last = QStringLiteral("0"), number = QStringLiteral("0");
    // The record is built on the first call to remembered(), so these dates are the day of the
    // first opening, not of each later one.
    base::Date date = base::Date::today(), registration = base::Date::today();
};
Remembered &remembered()
{
    static Remembered r;
    return r;
}

} // namespace

NoticeSelectionWindow::NoticeSelectionWindow(const std::vector<std::string> &localities, QWidget *parent)
    : QDialog(parent)
    , m_selection(std::make_unique<NoticeSelection>())
{
    setObjectName(QStringLiteral("PerSelect"));
    setWindowTitle(QStringLiteral("Rapoarte"));
    setModal(true);
    const Remembered &r = remembered();
    auto *layout = new QVBoxLayout(this);
    auto *heading = headingLabel(QStringLiteral("Instiintari de plata"), this);
    heading->setObjectName(QStringLiteral("TitlulL"));
    layout->addWidget(heading);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_locality = new QComboBox(this);
    m_locality->setObjectName(QString::fromLatin1(NoticeLocalityField));
    for (const auto &name : localities)
        m_locality->addItem(qs(name));
    // If the remembered locality is missing from the new list, findText gives -1, which leaves no
    // locality selected.
    m_locality->setCurrentIndex(r.set ? m_locality->findText(qs(r.locality)) : -1);
    m_first = new app::NumberField(app::NumberForm{6, 0, false}, this);
    m_first->setObjectName(QString::fromLatin1(NoticeFirstRollField));
    m_first->setText(r.first);
    m_last = new app::NumberField(app::NumberForm{6, 0, false}, this);
    m_last->setObjectName(QString::fromLatin1(NoticeLastRollField));
    m_last->setText(r.last);
    m_date = dateField(QStringLiteral("DataAzi"), r.date, this);
    m_number = new app::NumberField(app::NumberForm{10, 0, false}, this);
    m_number->setObjectName(QStringLiteral("NrInreg"));
    m_number->setText(r.number);
    m_registration = dateField(QStringLiteral("DataInreg"), r.registration, this);
    form->addRow(QStringLiteral("Localitatea"), m_locality);
    form->addRow(QStringLiteral("incepand cu numarul de ROL"), m_first);
    form->addRow(QStringLiteral("pana la numarul de ROL"), m_last);
    form->addRow(QStringLiteral("Situatia se va calcula la data de"), m_date);
    form->addRow(QStringLiteral("incepand cu nr."), m_number);
    form->addRow(QStringLiteral("din data"), m_registration);
    layout->addLayout(form);

    m_report = new QPushButton(QStringLiteral("&Raporteaza"), this);
    auto *cancel = new QPushButton(QStringLiteral("Renun&t"), this);
    layout->addLayout(app::dialogButtonRow({m_report, cancel}));
    connect(m_report, &QPushButton::clicked, this, &NoticeSelectionWindow::report);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    app::installEnterNavigation(this, {m_locality, m_first, m_last, m_date, m_number, m_registration}, m_report);
}

// The destructor is defined here, where NoticeSelection is a complete type, so the unique_ptr can
// delete it.
NoticeSelectionWindow::~NoticeSelectionWindow() = default;

void NoticeSelectionWindow::report()
{
    // With no locality selected, the selection carries an empty name.
    m_selection->locality = m_locality->currentIndex() >= 0 ? m_locality->currentText().toStdString() : std::string();
    m_selection->firstRoll = numberOf(m_first);
    m_selection->lastRoll = numberOf(m_last);
    m_selection->calculationDate = toDate(m_date->date());
    // The registration number is read as a double and truncated toward zero.
    m_selection->firstNumber = static_cast<int64_t>(numberOf(m_number));
    m_selection->registrationDate = toDate(m_registration->date());
    app::QtInteraction ui(this);
    const bool ok = validateNoticeSelection(ui, *m_selection);
    // After validation, the roll fields are rewritten from the selection without decimals, for
    // example 12.0 as 12, so they show the values it holds.
    m_first->setText(QString::number(m_selection->firstRoll, 'f', 0));
    m_last->setText(QString::number(m_selection->lastRoll, 'f', 0));
    // The values are remembered even when validation refuses them, so the next opening shows what
    // was last typed.
    Remembered &r = remembered();
    r.set = true;
    r.locality = m_selection->locality;
    r.first = m_first->text();
    r.last = m_last->text();
    r.number = m_number->text();
    r.date = m_selection->calculationDate;
    r.registration = m_selection->registrationDate;
    if (ok)
        accept();
}

} // namespace kadrela::documents::ui
