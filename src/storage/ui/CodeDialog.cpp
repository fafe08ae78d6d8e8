/*
 * Shows a modal form for a classification code: the receivable's name and the accounts for natural
 * and legal persons. Memoreaza packs the three texts into a CodeForm and passes it to the store
 * callback. It writes the form's texts back into the fields, possibly altered by that callback,
 * and closes only when the callback returns true. With nameLocked, the name is read-only and left
 * out of Enter navigation.
 */
#include "storage/ui/CodeDialog.h"

#include "app/ui/Fields.h"
#include "storage/codes.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::storage {

CodeDialog::CodeDialog(const QString &title, bool nameLocked, std::function<bool(CodeForm &)> store, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CodClasificare"));
    setWindowTitle(title);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Cod clasificare"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_group = new QLineEdit(this);
    m_group->setObjectName(QString::fromLatin1(kFieldCodeGroup));
    m_group->setMaxLength(60);
    m_group->setReadOnly(nameLocked);
    // The name field is made wide enough for about 28 'M' characters.
    m_group->setMinimumWidth(m_group->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 28);
    m_natural = new app::UpperField(24, this);
    m_natural->setObjectName(QString::fromLatin1(kFieldNaturalCode));
    m_legal = new app::UpperField(24, this);
    m_legal->setObjectName(QString::fromLatin1(kFieldLegalCode));
    form->addRow(QStringLiteral("Denumirea creantei"), m_group);
    form->addRow(QStringLiteral("Cont P.Fizica"), m_natural);
    form->addRow(QStringLiteral("Cont P.Juridica"), m_legal);
    layout->addLayout(form);
    // What is typed as the natural persons' account is copied as the legal persons' one.
    connect(m_natural, &QLineEdit::textEdited, this, [this] { m_legal->setText(m_natural->text()); });

    m_save = new QPushButton(QStringLiteral("&Memoreaza"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Renunt"), this);
    layout->addLayout(app::dialogButtonRow({m_save, cancel}));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this, store = std::move(store)] {
        CodeForm typed{m_group->text().toStdString(), m_natural->text().toStdString(), m_legal->text().toStdString()};
        // Without a callback, the dialog never closes through Memoreaza, though the texts are
        // still written back.
        const bool closes = store && store(typed);
        // The texts as the check squeezed them.
        m_group->setText(QString::fromStdString(typed.group));
        m_natural->setText(QString::fromStdString(typed.naturalCode));
        m_legal->setText(QString::fromStdString(typed.legalCode));
        if (closes)
            accept();
    });
    QList<QWidget *> order;
    if (!nameLocked)
        order << m_group;
    order << m_natural << m_legal;
    app::installEnterNavigation(this, order, m_save);
    // Focus starts on the name, or on the natural persons' account when the name is locked.
    order.first()->setFocus();
}

} // namespace kadrela::storage
