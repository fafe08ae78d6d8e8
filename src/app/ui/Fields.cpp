/*
 * Provides the line edits the forms use and their Enter-key rule. NumberForm::parse reads a "p.s"
 * form, NumberFormValidator checks typed text against it character by character, and NumberField
 * installs that validator and sizes itself from the form. UpperField upper-cases what the user
 * types, and DigitsField limits its text to ASCII digits through a regular-expression validator.
 * EnterNavigation is an event filter owned by the form that moves the focus on Enter and clicks
 * save after the last field. offerFiscalYearDate swaps today's date for the same day in the fiscal
 * year and shows a FieldBalloon later; dialogButtonRow builds the footer row.
 */
#include "app/ui/Fields.h"

#include "app/ui/FieldBalloon.h"
#include "base/date.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPushButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace kadrela::app {

std::optional<NumberForm> NumberForm::parse(const QString &form)
{
    // One or two digits, optionally a point and one or two more, after trimming: "4.2" gives {4,
    // 2}, "10" gives {10, 0}; "123" and "4." fail. allowMinus keeps its default true.
    static const QRegularExpression shape(QStringLiteral("^(\\d{1,2})(?:\\.(\\d{1,2}))?$"));
    const auto match = shape.match(form.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    NumberForm result;
    result.integerDigits = match.captured(1).toInt();
    result.decimals = match.captured(2).isEmpty() ? 0 : match.captured(2).toInt();
    return result;
}

NumberFormValidator::NumberFormValidator(NumberForm form, QObject *parent)
    : QValidator(parent)
    , m_form(form)
{
}

QValidator::State NumberFormValidator::validate(QString &input, int &) const
{
    // The decimal separator is the point whatever the system settings; a comma typed or
    // pasted for it is read as the point ("0,35" is 0.35, not 035).
    if (m_form.decimals > 0 && input.count(QLatin1Char(',')) == 1 && !input.contains(QLatin1Char('.')))
        input.replace(QLatin1Char(','), QLatin1Char('.'));
    int i = 0;
    // A minus counts only as the first character.
    if (m_form.allowMinus && input.startsWith(QLatin1Char('-')))
        ++i;
    int integerDigits = 0;
    // The unicode() < 128 test keeps out digits of other scripts, which isDigit accepts.
    while (i < input.size() && input[i].isDigit() && input[i].unicode() < 128) {
        ++integerDigits;
        ++i;
    }
    if (integerDigits > m_form.integerDigits)
        return Invalid;
    // Empty text and a lone "-" are Acceptable (zero digits); the validator never returns
    // Intermediate.
    if (i == input.size())
        return Acceptable;
    if (input[i] != QLatin1Char('.') || m_form.decimals == 0)
        return Invalid;
    ++i;
    int decimals = 0;
    while (i < input.size() && input[i].isDigit() && input[i].unicode() < 128) {
        ++decimals;
        ++i;
    }
    // For {4, 2}: "12.345" has 3 decimals and is Invalid; "12." has 0 and is Acceptable.
    if (i != input.size() || decimals > m_form.decimals)
        return Invalid;
    return Acceptable;
}

NumberField::NumberField(NumberForm form, QWidget *parent)
    : QLineEdit(parent)
    , m_validator(new NumberFormValidator(form, this))
{
    setValidator(m_validator);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // For {4, 2} with minus: 4 + 3 + 1 = 8 characters.
    setMaxLength(form.integerDigits + (form.decimals > 0 ? form.decimals + 1 : 0) + (form.allowMinus ? 1 : 0));
    const QFontMetrics metrics(font());
    // Room for two more zeros than the longest text, plus 12 px.
    setMinimumWidth(metrics.horizontalAdvance(QLatin1Char('0')) * (maxLength() + 2) + 12);
}

UpperField::UpperField(int maxLength, QWidget *parent)
    : QLineEdit(parent)
{
    setMaxLength(maxLength);
    // textEdited fires only on user edits, not on setText, so this handler does not re-enter
    // itself.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int cursor = cursorPosition();
            // Cut to maxLength, since upper-casing can lengthen the text; the cursor is kept,
            // limited to the new length.
            setText(upper.left(this->maxLength()));
            setCursorPosition(std::min(cursor, int(this->text().size())));
        }
    });
}

DigitsField::DigitsField(int maxLength, QWidget *parent)
    : QLineEdit(parent)
{
    setMaxLength(maxLength);
    // QRegularExpressionValidator matches the whole text, so only 0 to maxLength ASCII digits
    // pass.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(maxLength)), this));
}

namespace {

class EnterNavigation : public QObject {
public:
    EnterNavigation(QWidget *owner, const QList<QWidget *> &fields, QAbstractButton *save)
        : QObject(owner)
        , m_save(save)
    {
        for (QWidget *field : fields) {
            m_fields.append(field);
            field->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // Only plain Enter or Return, the keypad one included; with Shift, Ctrl or Alt the key
        // goes on as usual.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        const int at = indexOf(watched);
        if (at < 0)
            return false;
        if (auto *combo = qobject_cast<QComboBox *>(m_fields[at]); combo && combo->view() && combo->view()->isVisible())
            return false; // Enter chooses in an open drop-down list
        for (int next = at + 1; next < m_fields.size(); ++next) {
            QWidget *field = m_fields[next];
            // Skips fields already deleted, disabled, or hidden within their window.
            if (field && field->isEnabled() && field->isVisibleTo(field->window())) {
                field->setFocus(Qt::TabFocusReason);
                if (auto *line = qobject_cast<QLineEdit *>(field))
                    line->selectAll();
                return true;
            }
        }
        // After the last field Enter is consumed even when save is disabled.
        if (m_save && m_save->isEnabled())
            m_save->click();
        return true;
    }

private:
    int indexOf(QObject *watched) const
    {
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i] == watched)
                return i;
        }
        return -1;
    }

    QList<QPointer<QWidget>> m_fields;
    QPointer<QAbstractButton> m_save;
};

} // namespace

void installEnterNavigation(QWidget *owner, const QList<QWidget *> &fields, QAbstractButton *save)
{
    // Parented to owner, so the filter is deleted with it.
    new EnterNavigation(owner, fields, save);
}

void offerFiscalYearDate(QLineEdit *field, int fiscalYear)
{
    const base::Date today = base::Date::today();
    // Acts only when the fiscal year is not today's year and the field holds exactly today's date
    // text.
    if (today.year() == fiscalYear || field->text() != QString::fromStdString(today.toString()))
        return;
    // 29 February of a leap year falls on the 28th in a common one.
    auto offered = base::Date::fromYmd(fiscalYear, today.month(), today.day());
    if (!offered)
        offered = base::Date::fromYmd(fiscalYear, today.month(), today.day() - 1);
    if (!offered)
        return;
    field->setText(QString::fromStdString(offered->toString()));
    const QString text = QStringLiteral("Data de azi (%1) nu este in anul fiscal %2; s-a propus %3.")
                             .arg(QString::fromStdString(today.toString()))
                             .arg(fiscalYear)
                             .arg(field->text());
    // Shown once the window is on screen, so that the balloon stands beside the field; the
    // cursor stays where the window put it.
    QTimer::singleShot(0, field, [field, text] {
        if (!field->isVisible())
            return;
        QPointer<QWidget> focused = field->window()->focusWidget();
        FieldBalloon::ShowFieldProblem(text, field);
        // ShowFieldProblem moves the focus to the field; the earlier focus widget gets it back.
        if (focused)
            focused->setFocus(Qt::OtherFocusReason);
    });
}

QHBoxLayout *dialogButtonRow(const QList<QPushButton *> &buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton *b : buttons) {
        // No auto-default, so no button takes Enter from the field navigation.
        b->setAutoDefault(false);
        b->setMinimumWidth(110);
        row->addWidget(b);
    }
    return row;
}

} // namespace kadrela::app
