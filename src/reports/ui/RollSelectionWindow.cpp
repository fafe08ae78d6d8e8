/*
 * Builds the modal selection dialog and turns its fields back into the values a list needs. The
 * constructor creates every field but adds the person type and the date to the form only when the
 * options ask for them, hiding them otherwise. It also hides the check box when its caption is
 * empty. The list button accepts only after the roll interval passes checkRollInterval. The
 * getters then read the widgets, map the first combo entry to nothing and map unreadable roll
 * numbers to 0.
 */
#include "reports/ui/RollSelectionWindow.h"

#include "app/ui/Fields.h"
#include "app/ui/QtInteraction.h"
#include "reports/household_lists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::reports::ui {

namespace {

QDate toQDate(const base::Date &d) { return QDate(d.year(), d.month(), d.day()); }

// Text that does not parse as an integer, including empty text, reads as 0. For example, " 12 "
// gives 12 and "abc" gives 0.
int64_t rollIn(const QLineEdit *field)
{
    bool ok = false;
    const qlonglong v = field->text().trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

} // namespace

RollSelectionWindow::RollSelectionWindow(const std::vector<std::string> &localities, const Options &options,
                                         QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FAlegeROL"));
    setWindowTitle(QStringLiteral("Listare"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(options.heading, this);
    heading->setObjectName(QStringLiteral("Label2"));
    QFont f = heading->font();
    f.setBold(true);
    // The heading is set at 1.25 times the label's default size; for example, 8 points becomes 10.
    f.setPointSizeF(f.pointSizeF() * 1.25);
    heading->setFont(f);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);

    auto *form = new QFormLayout;
    m_locality = new QComboBox(this);
    m_locality->setObjectName(QStringLiteral("SatulX"));
    // The all-localities item is always at index 0, which locality() reads as no filter.
    m_locality->addItem(QString::fromLatin1(AllLocalitiesItem));
    for (const auto &l : localities)
        m_locality->addItem(QString::fromStdString(l));
    form->addRow(QStringLiteral("Localitatea"), m_locality);

    m_first = new app::NumberField(app::NumberForm{6, 0, false}, this);
    m_first->setObjectName(QStringLiteral("ROL0"));
    // Both fields start at 0, so an untouched dialog covers every roll.
    m_first->setText(QStringLiteral("0"));
    m_last = new app::NumberField(app::NumberForm{6, 0, false}, this);
    m_last->setObjectName(QStringLiteral("ROL1"));
    m_last->setText(QStringLiteral("0"));
    auto *rolls = new QHBoxLayout;
    rolls->addWidget(m_first);
    rolls->addWidget(new QLabel(QStringLiteral("pana la"), this));
    rolls->addWidget(m_last);
    rolls->addStretch();
    form->addRow(QStringLiteral("ROL de la"), rolls);

    m_personType = new QComboBox(this);
    m_personType->setObjectName(QStringLiteral("TipPers"));
    m_personType->addItems({QStringLiteral("* indiferent *"), QStringLiteral("fizica"), QStringLiteral("juridica")});
    // The date field is built even when it is hidden, starting from the given date or today, so
    // date() always has a value.
    m_date = new QDateEdit(toQDate(options.date.value_or(base::Date::today())), this);
    m_date->setObjectName(QStringLiteral("DataC"));
    m_date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_date->setCalendarPopup(true);
    // The person type combo is created in every case, so personType() reads its index 0 when the
    // field is not shown.
    if (options.personType)
        form->addRow(QStringLiteral("Tip persoana"), m_personType);
    else
        m_personType->hide();
    if (options.date)
        form->addRow(QStringLiteral("Data calcularii"), m_date);
    else
        m_date->hide();
    layout->addLayout(form);

    m_check = new QCheckBox(options.checkCaption, this);
    m_check->setObjectName(QStringLiteral("SiZero"));
    layout->addWidget(m_check);
    // An empty caption hides the box, and checked() then returns false unless it is set through
    // checkBox().
    if (options.checkCaption.isEmpty())
        m_check->hide();

    m_list = new QPushButton(QStringLiteral("Listeaza"), this);
    auto *cancel = new QPushButton(QStringLiteral("Renunt"), this);
    layout->addLayout(app::dialogButtonRow({m_list, cancel}));
    app::installEnterNavigation(this, {m_locality, m_first, m_last, m_check, m_personType, m_date}, m_list);
    connect(m_list, &QPushButton::clicked, this, &RollSelectionWindow::list);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// An interval that fails the check keeps the dialog open. checkRollInterval gets this dialog as
// the owner of anything it shows.
void RollSelectionWindow::list()
{
    app::QtInteraction ui(this);
    if (checkRollInterval(ui, firstRol(), lastRol()))
        accept();
}

std::optional<std::string> RollSelectionWindow::locality() const
{
    // Index 0 is the all-localities item, and -1, which an empty combo would give, also means no
    // filter.
    if (m_locality->currentIndex() <= 0)
        return std::nullopt;
    return m_locality->currentText().toStdString();
}

int64_t RollSelectionWindow::firstRol() const { return rollIn(m_first); }
int64_t RollSelectionWindow::lastRol() const { return rollIn(m_last); }
bool RollSelectionWindow::checked() const { return m_check->isChecked(); }

std::optional<std::string> RollSelectionWindow::personType() const
{
    // Index 0 is "* indiferent *", which means any person type.
    if (m_personType->currentIndex() <= 0)
        return std::nullopt;
    return m_personType->currentText().toStdString();
}

base::Date RollSelectionWindow::date() const
{
    const QDate d = m_date->date();
    // A QDate that base::Date rejects falls back to today instead of failing.
    return base::Date::fromYmd(d.year(), d.month(), d.day()).value_or(base::Date::today());
}

} // namespace kadrela::reports::ui
