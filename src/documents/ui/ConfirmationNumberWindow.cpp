/*
 * Builds a modal dialog with one ten-digit, whole-number field. The field is pre-filled with the
 * number that nextConfirmationNumber reads from the data folder. On save, the typed text goes to
 * setConfirmationNumber, and the dialog closes only when that call returns true. Enter moves from
 * the field to the save button, and cancel rejects the dialog.
 */
#include "documents/ui/ConfirmationNumberWindow.h"

#include "app/ui/Fields.h"
#include "app/ui/QtInteraction.h"
#include "documents/confirmations.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::documents::ui {

ConfirmationNumberWindow::ConfirmationNumberWindow(std::filesystem::path dataDir, QWidget *parent)
    : QDialog(parent)
    , m_dataDir(std::move(dataDir))
{
    setObjectName(QStringLiteral("ConFRSet"));
    setWindowTitle(QStringLiteral("Stabileste numarul Confirmarii"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Numarul Confirmarii"), this));
    layout->addWidget(new QLabel(QStringLiteral("de primire a debitelor"), this));
    m_number = new app::NumberField(app::NumberForm{10, 0, false}, this);
    m_number->setObjectName(QString::fromLatin1(ConfirmationNumberField));
    m_number->setText(QString::number(nextConfirmationNumber(m_dataDir)));
    layout->addWidget(m_number);
    m_save = new QPushButton(QStringLiteral("&Memoreaza"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Renunt"), this);
    layout->addLayout(app::dialogButtonRow({m_save, cancel}));
    connect(m_save, &QPushButton::clicked, this, &ConfirmationNumberWindow::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    app::installEnterNavigation(this, {m_number}, m_save);
}

void ConfirmationNumberWindow::save()
{
    app::QtInteraction ui(this);
    // When the call returns false, the dialog stays open with the text as typed, so the user can
    // correct it and save again.
    if (setConfirmationNumber(ui, m_dataDir, m_number->text().toStdString()))
        accept();
}

} // namespace kadrela::documents::ui
