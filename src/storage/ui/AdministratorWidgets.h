#pragma once
// Small pieces the administrator window's pages share: text conversion, the validator of
// the catalogue's number forms, headings, and the switches' definitions.

#include "storage/constants_catalogue.h"
#include "storage/switches.h"

#include <QLabel>
#include <QString>
#include <QValidator>

#include <string>

namespace kadrela::storage::admin_ui {

inline QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// A number field of the catalogue takes only what its form accepts.
class FormValidator : public QValidator {
public:
    FormValidator(NumberForm form, QObject *parent)
        : QValidator(parent)
        , m_form(form)
    {
    }
    State validate(QString &input, int &) const override
    {
        return m_form.accepts(input.toStdString()) ? Acceptable : Invalid;
    }

private:
    NumberForm m_form;
};

inline QLabel *headingLabel(const QString &text, QWidget *parent, double scale = 1.15)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    return label;
}

inline const SwitchDef *switchOf(const char *field)
{
    for (const SwitchDef &def : switchCatalogue()) {
        if (def.field == field)
            return &def;
    }
    return nullptr;
}

// The check boxes of the general page, in their order.
inline constexpr const char *checkBoxFields[] = {"PreviewC", "FormatPDF", "Bonificatie50", "BonifPJ"};

} // namespace kadrela::storage::admin_ui
