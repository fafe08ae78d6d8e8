/*
 * Builds a modal dialog from the session's user: the name as a bold heading, both password fields
 * filled with the stored password, and the identity field filled. save hands the three typed
 * texts, the data folder and the user to storage::saveOwnAccount, which reports through a
 * QtInteraction. The dialog closes only when that call returns true.
 */
#include "app/ui/OwnAccountWindow.h"

#include "app/ui/Fields.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "storage/users.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::app {

OwnAccountWindow::OwnAccountWindow(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("Utilizator"));
    setWindowTitle(QStringLiteral("Utilizator"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QString::fromStdString(session.user.name), this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading->setFont(bold);
    layout->addWidget(heading);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_newPassword = new UpperField(32, this);
    m_newPassword->setObjectName(QString::fromLatin1(storage::kFieldNewPassword));
    m_verifyPassword = new UpperField(32, this);
    m_verifyPassword->setObjectName(QStringLiteral("VerificaParola"));
    // Both fields start with the stored password and are masked, so the user sees dots, not the
    // current password.
    for (QLineEdit *field : {m_newPassword, m_verifyPassword}) {
        field->setEchoMode(QLineEdit::Password);
        field->setText(QString::fromStdString(session.user.password));
    }
    m_identity = new UpperField(32, this);
    m_identity->setObjectName(QStringLiteral("Legitimatia"));
    m_identity->setText(QString::fromStdString(session.user.identity));
    for (QLineEdit *field : {m_newPassword, m_verifyPassword, m_identity})
        field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 20);
    form->addRow(QStringLiteral("Parola noua"), m_newPassword);
    form->addRow(QStringLiteral("Verifica parola"), m_verifyPassword);
    form->addRow(QStringLiteral("Legitimatia"), m_identity);
    layout->addLayout(form);

    m_save = new QPushButton(QStringLiteral("Memoreaza"), this);
    auto *cancel = new QPushButton(QStringLiteral("Renunt"), this);
    layout->addLayout(dialogButtonRow({m_save, cancel}));
    connect(m_save, &QPushButton::clicked, this, &OwnAccountWindow::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Registers the three fields in this order, with the save button as the last step.
    installEnterNavigation(this, {m_newPassword, m_verifyPassword, m_identity}, m_save);
    m_newPassword->setFocus();
}

void OwnAccountWindow::save()
{
    QtInteraction ui(this);
    // On false the dialog stays open with everything the user typed, ready for a correction.
    if (storage::saveOwnAccount(ui, m_session.dataFolder(), m_session.user, m_newPassword->text().toStdString(),
                                m_verifyPassword->text().toStdString(), m_identity->text().toStdString()))
        accept();
}

} // namespace kadrela::app
