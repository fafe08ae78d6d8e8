#pragma once
// Edit fields shared by the windows: number fields that accept only what their form allows,
// text fields that upper-case as the user types, and the keyboard rule of the forms (Enter
// moves to the next field and, on the last one, presses the window's save button).

#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QValidator>

class QAbstractButton;

class QHBoxLayout;
class QPushButton;

namespace kadrela::app {

// A number form "p.s": at most p digits before the decimal point and s after it ("4.2",
// "2.0"); digits, one decimal point (only when s > 0) and a leading minus.
struct NumberForm {
    int integerDigits = 0;
    int decimals = 0;
    bool allowMinus = true;

    // "4.2" -> {4, 2}; "10" -> {10, 0}. Empty for anything else.
    static std::optional<NumberForm> parse(const QString &form);
};

class NumberFormValidator : public QValidator {
    Q_OBJECT
public:
    NumberFormValidator(NumberForm form, QObject *parent);
    State validate(QString &input, int &pos) const override;
    NumberForm form() const { return m_form; }

private:
    NumberForm m_form;
};

class NumberField : public QLineEdit {
    Q_OBJECT
public:
    NumberField(NumberForm form, QWidget *parent = nullptr);
    NumberForm form() const { return m_validator->form(); }

private:
    NumberFormValidator *m_validator;
};

// A text field limited to maxLength characters that shows what is typed in upper case.
class UpperField : public QLineEdit {
    Q_OBJECT
public:
    explicit UpperField(int maxLength, QWidget *parent = nullptr);
};

// A field of digits only, at most maxLength of them (personal and company codes, document
// numbers): anything else typed or pasted is refused as it comes.
class DigitsField : public QLineEdit {
    Q_OBJECT
public:
    explicit DigitsField(int maxLength, QWidget *parent = nullptr);
};

// Enter in fields[i] moves the focus to the next enabled, visible field; Enter in the last
// one clicks `save`. The filter lives as long as `owner`.
void installEnterNavigation(QWidget *owner, const QList<QWidget *> &fields, QAbstractButton *save);

// A date field ("dd.MM.yyyy") whose default is today: when today lies outside the fiscal year
// (the machine's clock is wrong, or this is an older year's installation) the field takes the
// same day of the fiscal year instead, and a balloon at the field says so once its window is
// on screen. A field holding another date is left alone.
void offerFiscalYearDate(QLineEdit *field, int fiscalYear);

// The row of buttons at the foot of a dialog: aligned right, none of them a default button
// (Enter belongs to the field navigation above), each wide enough for its caption.
QHBoxLayout *dialogButtonRow(const QList<QPushButton *> &buttons);

} // namespace kadrela::app
