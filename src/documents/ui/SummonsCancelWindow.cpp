/*
 * Cancels one summons with a reason. The reason can be picked from those used before or typed
 * freely, and it is limited to ReasonWidth characters. The constructor preloads the reason the
 * register already shows. save asks for confirmation, then runs cancelSummons as a named operation
 * and closes the dialog only when that succeeds.
 */
#include "documents/ui/SummonsCancelWindow.h"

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

SummonsCancelWindow::SummonsCancelWindow(const std::filesystem::path &dataDir, int64_t idsom, const QString &who,
                                         const QString &reason, QWidget *parent)
    : QDialog(parent)
    , m_dataDir(dataDir)
    , m_idsom(idsom)
{
    setObjectName(QStringLiteral("SomAnul"));
    setWindowTitle(QStringLiteral("Anulare Somatie"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(who, this));
    auto *form = new QFormLayout;
    m_reason = new QComboBox(this);
    m_reason->setObjectName(QString::fromLatin1(ReasonField));
    m_reason->setEditable(true);
    // NoInsert keeps a typed reason out of the drop-down list; the reason is stored only by
    // cancelSummons.
    m_reason->setInsertPolicy(QComboBox::NoInsert);
    // The length limit is set before the text is filled in, so the edit never holds more than
    // ReasonWidth characters.
    m_reason->lineEdit()->setMaxLength(ReasonWidth);
    try {
        for (const auto &r : summonsReasons(dataDir))
            m_reason->addItem(qs(r));
    } catch (const std::exception &) {
        // The reasons used before are only a help: the field stays free to type in.
    }
    // The preloaded reason is cut to ReasonWidth characters so that it fits the limit set above.
    m_reason->setEditText(reason.left(ReasonWidth));
    // The field is made about half the width of ReasonWidth letters 'M', which is wide enough for
    // most reasons.
    m_reason->setMinimumWidth(m_reason->fontMetrics().horizontalAdvance(QString(ReasonWidth, QLatin1Char('M'))) / 2);
    form->addRow(QStringLiteral("Motivul anularii"), m_reason);
    layout->addLayout(form);
    m_save = new QPushButton(QStringLiteral("Memoreaza"), this);
    auto *cancel = new QPushButton(QStringLiteral("Renunt"), this);
    layout->addLayout(app::dialogButtonRow({m_save, cancel}));
    // Enter moves from the reason field to the save button.
    app::installEnterNavigation(this, {m_reason}, m_save);
    connect(m_save, &QPushButton::clicked, this, &SummonsCancelWindow::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void SummonsCancelWindow::save()
{
    app::QtInteraction ui(this);
    const std::string reason = m_reason->currentText().toStdString();
    // A reason too short is refused at its field before anything is asked.
    if (normalizedReason(reason).size() > 2
        && !ui.confirmDestructive("Anulare Somatie", "Confirmati anularea somatiei?"))
        return;
    // The dialog closes only when the operation reports success; on failure it stays open with the
    // reason still typed in.
    if (app::runOperation(ui, "Anulare Somatie", [&] { return cancelSummons(ui, m_dataDir, m_idsom, reason); }))
        accept();
}

} // namespace kadrela::documents::ui
