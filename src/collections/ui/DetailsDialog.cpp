/*
 * Lets the cashier correct by hand the six amounts of one line of the desk's pending document. The
 * constructor copies the line's amounts into six validated fields. save reads them back and passes
 * them to CollectionDesk::correctLine, and the dialog closes as accepted only when the desk takes
 * them. The desk must hold a pending document that has that line when the dialog is built.
 */
#include "collections/ui/DetailsDialog.h"

#include "app/ui/Fields.h"
#include "app/ui/QtInteraction.h"
#include "collections/collection.h"
#include "collections/ui/DeskCells.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::collections::ui {

DetailsDialog::DetailsDialog(CollectionDesk &desk, size_t line, QWidget *parent)
    : QDialog(parent), m_desk(desk), m_line(line), m_ui(std::make_unique<app::QtInteraction>(this))
{
    setWindowTitle(QStringLiteral("Detalii / Modificari"));
    // at() throws std::out_of_range when line is past the pending document's lines.
    const auto &l = desk.pending()->lines.at(line);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QString::fromStdString(l.grupa), this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    auto *form = new QGridLayout;
    // Each pair holds the field's object name, which field() looks up, and its label, with the
    // mnemonic letter after "&".
    const std::pair<const char *, const char *> names[6] = {{"Restanta", "Ramas&ita"}, {"Majorest", "M&ajorare"},
                                                            {"Depozit", "&Plusuri"},   {"Curent", "&Curente"},
                                                            {"Reducere", "R&educere"}, {"Major", "Ma&jorari"}};
    // The values follow the same order as names, so index i pairs a field with its amount; save
    // reads the fields back in this same order.
    const int64_t values[6] = {l.amounts.restanta, l.amounts.majorest, l.amounts.depozit,
                               l.amounts.curent,   l.amounts.reducere, l.amounts.major};
    for (int i = 0; i < 6; ++i) {
        auto *e = new QLineEdit(QString::number(values[i]), this);
        e->setObjectName(QString::fromLatin1(names[i].first));
        // The validator accepts only whole numbers from -999999 to 999999.
        e->setValidator(new QIntValidator(-999999, 999999, e));
        e->setAlignment(Qt::AlignRight);
        auto *label = new QLabel(QString::fromLatin1(names[i].second), this);
        label->setBuddy(e);
        form->addWidget(label, i, 0);
        form->addWidget(e, i, 1);
        m_fields << e;
    }
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    auto *save = new QPushButton(QStringLiteral("&Memoreaza"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Renunt"), this);
    // Neither button becomes the dialog's default, so Enter in a field does not press one by
    // itself; installEnterNavigation decides what Enter does.
    save->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &DetailsDialog::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    app::installEnterNavigation(this, {m_fields.begin(), m_fields.end()}, save);
    m_fields[0]->setFocus();
}

DetailsDialog::~DetailsDialog() = default;

QLineEdit *DetailsDialog::field(const QString &name) const
{
    for (auto *f : m_fields)
        if (f->objectName() == name)
            return f;
    return nullptr;
}

void DetailsDialog::save()
{
    // An empty field reads as 0, and text that is not a whole number also falls back to 0, so "-"
    // typed alone gives 0.
    const auto v = [this](int i) { return wholeNumber(m_fields[i]->text()).value_or(0); };
    LineAmounts a;
    a.restanta = v(0);
    a.majorest = v(1);
    a.depozit = v(2);
    a.curent = v(3);
    a.reducere = v(4);
    a.major = v(5);
    // When correctLine rejects the amounts, the dialog stays open with the values as typed. m_line
    // indexes the pending document as it was when the dialog opened.
    if (m_desk.correctLine(m_line, a))
        accept();
}

} // namespace kadrela::collections::ui
