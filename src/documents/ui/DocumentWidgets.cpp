/*
 * Implements the shared document widgets. These are a bold, centred heading, a date field with a
 * calendar, and conversions between QDate and base::Date. It also reads a line edit's text as a
 * number or as an amount, and falls back to zero when the text does not parse.
 */
#include "documents/ui/DocumentWidgets.h"

#include <QLineEdit>

namespace kadrela::documents::ui {

QLabel *headingLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("Titlul"));
    QFont f = label->font();
    f.setBold(true);
    // The heading is a quarter larger than the label's default font, for example 8 pt becomes 10
    // pt.
    f.setPointSizeF(f.pointSizeF() * 1.25);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QDateEdit *dateField(const QString &name, const base::Date &value, QWidget *parent)
{
    auto *edit = new QDateEdit(toQDate(value), parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit->setCalendarPopup(true);
    return edit;
}

base::Date toDate(const QDate &date)
{
    // When fromYmd rejects the QDate's parts, today's date is returned instead of failing.
    if (auto d = base::Date::fromYmd(date.year(), date.month(), date.day()))
        return *d;
    return base::Date::today();
}

QDate toQDate(const base::Date &date) { return QDate(date.year(), date.month(), date.day()); }

base::Decimal amountOf(const QLineEdit *field)
{
    // Surrounding spaces are trimmed first. Text that does not parse, including empty text, yields
    // a default-constructed Decimal.
    return base::Decimal::fromString(field->text().trimmed().toStdString()).value_or(base::Decimal());
}

double numberOf(const QLineEdit *field)
{
    bool ok = false;
    const double v = field->text().toDouble(&ok);
    return ok ? v : 0;
}

} // namespace kadrela::documents::ui
