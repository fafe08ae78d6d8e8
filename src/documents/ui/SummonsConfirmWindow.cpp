/*
 * Records when and how a summons reached the debtor. The confirmation date starts two days after
 * the issue date, and the way of confirming is chosen from a fixed list. save passes the chosen
 * date and the text of the chosen way to confirmSummons in a named operation, and it closes the
 * dialog only on success.
 */
#include "documents/ui/SummonsConfirmWindow.h"

#include "app/ui/Fields.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "documents/summons.h"
#include "documents/ui/DocumentWidgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::documents::ui {

SummonsConfirmWindow::SummonsConfirmWindow(const std::filesystem::path &dataDir, int64_t idsom, const QString &who,
                                           base::Date issued, QWidget *parent)
    : QDialog(parent)
    , m_dataDir(dataDir)
    , m_idsom(idsom)
{
    setObjectName(QStringLiteral("ConfirmareF"));
    setWindowTitle(QStringLiteral("Confirmare"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(who, this));
    auto *form = new QFormLayout;
    // The default date is two days after the summons was issued; for example, an issue on the 10th
    // proposes the 12th.
    m_date = ui::dateField(QString::fromLatin1(ConfirmationDateField), issued.addDays(2), this);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QString::fromLatin1(ConfirmationKindField));
    // "POSTA" comes first, so it is the default way of confirming.
    m_kind->addItems({QStringLiteral("POSTA"), QStringLiteral("INTERNET")});
    form->addRow(QStringLiteral("Data confirmarii"), m_date);
    form->addRow(QStringLiteral("Mod de confirmare"), m_kind);
    layout->addLayout(form);
    m_save = new QPushButton(QStringLiteral("Memoreaza"), this);
    auto *cancel = new QPushButton(QStringLiteral("Renunt"), this);
    layout->addLayout(app::dialogButtonRow({m_save, cancel}));
    // Enter moves from the date to the way of confirming, then to the save button.
    app::installEnterNavigation(this, {m_date, m_kind}, m_save);
    connect(m_save, &QPushButton::clicked, this, &SummonsConfirmWindow::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void SummonsConfirmWindow::save()
{
    app::QtInteraction ui(this);
    if (app::runOperation(ui, "Confirmare Somatie", [&] {
            // The combo box text is passed as it is, so the stored way of confirming is exactly
            // "POSTA" or "INTERNET".
            return confirmSummons(ui, m_dataDir, m_idsom, toDate(m_date->date()), m_kind->currentText().toStdString());
        }))
        accept();
}

} // namespace kadrela::documents::ui
