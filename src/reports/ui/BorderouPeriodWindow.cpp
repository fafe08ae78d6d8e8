/*
 * Asks for a date interval through two date fields that both start at today. The dialog closes
 * with Accepted only when checkPeriod allows from() and to(). The two helpers convert between
 * base::Date and QDate, and the caller reads the interval with from() and to() after exec.
 */
#include "reports/ui/BorderouPeriodWindow.h"

#include "app/ui/Fields.h"
#include "app/ui/QtInteraction.h"
#include "reports/cash_desk_lists.h"
#include "reports/ui/SelectionHeading.h"

#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::reports::ui {

namespace {

// QDate takes year, month and day in the same order as base::Date gives them.
QDate toQDate(base::Date d) { return QDate(d.year(), d.month(), d.day()); }
// If fromYmd rejects the date, today is returned instead, so from() and to() always produce a
// date.
base::Date fromQDate(const QDate &d) { return base::Date::fromYmd(d.year(), d.month(), d.day()).value_or(base::Date::today()); }

QDateEdit *dateField(const char *name, QWidget *parent)
{
    // The field starts at today, shows day.month.year and opens a calendar popup for picking.
    auto *field = new QDateEdit(toQDate(base::Date::today()), parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    field->setCalendarPopup(true);
    return field;
}

} // namespace

BorderouPeriodWindow::BorderouPeriodWindow(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Alegeti perioada"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading(QStringLiteral("Alegeti perioada"), this));
    auto *form = new QFormLayout;
    m_from = dateField("Data0", this);
    m_to = dateField("Data1", this);
    form->addRow(QStringLiteral("Incepand cu data"), m_from);
    form->addRow(QStringLiteral("terminand cu data"), m_to);
    layout->addLayout(form);
    auto *ok = new QPushButton(QStringLiteral("Am ales"), this);
    ok->setObjectName(QStringLiteral("AmAles"));
    auto *cancel = new QPushButton(QStringLiteral("Renunt"), this);
    connect(ok, &QPushButton::clicked, this, [this] {
        app::QtInteraction ui(this);
        // checkPeriod reports any problem through ui; when it returns false the dialog stays open
        // for correction.
        if (!checkPeriod(ui, from(), to()))
            return;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(app::dialogButtonRow({ok, cancel}));
    app::installEnterNavigation(this, {m_from, m_to}, ok);
}

base::Date BorderouPeriodWindow::from() const { return fromQDate(m_from->date()); }
base::Date BorderouPeriodWindow::to() const { return fromQDate(m_to->date()); }

} // namespace kadrela::reports::ui
