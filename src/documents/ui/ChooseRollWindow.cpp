/*
 * Lets the user pick a taxpayer by locality in one of two modes. In Taxpayer mode "Am ales" only
 * checks the choice through checkChosenTaxpayer. In Confirmation mode a second panel gathers a
 * confirmation, which addConfirmation stores before the taxpayer is looked up. The taxpayer box is
 * refilled on each locality change, and m_taxpayers holds the IDGOS of each entry at the same
 * index. Whenever the dialog finishes, accepted or not, the locality and taxpayer are written to
 * one static record that prefills the next opening; in Confirmation mode so are the borderou, the
 * classification and two of the dates.
 */
#include "documents/ui/ChooseRollWindow.h"

#include "app/ui/Fields.h"
#include "app/ui/Operation.h"
#include "documents/confirmations.h"
#include "app/ui/QtInteraction.h"
#include "documents/ui/ConfirmationNumberWindow.h"
#include "documents/ui/DocumentWidgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kadrela::documents::ui {

namespace {

// The values kept between uses while the program runs.
struct Remembered {
    QString locality, taxpayer, borderou, classification;
    // Both dates start as the day remembered() is first called.
    base::Date date = base::Date::today(), borderouDate = base::Date::today();
};
Remembered &remembered()
{
    // One record for the whole run, shared by every window and both modes.
    static Remembered r;
    return r;
}

} // namespace

ChooseRollWindow::ChooseRollWindow(std::filesystem::path dataDir, Mode mode, const QString &caption, QWidget *parent)
    : QDialog(parent)
    , m_dataDir(std::move(dataDir))
    , m_mode(mode)
{
    setObjectName(QStringLiteral("AlegeROLF"));
    setWindowTitle(caption);
    setModal(true);
    const Remembered &r = remembered();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(headingLabel(QStringLiteral("Alegeti un ROL"), this));
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_locality = new QComboBox(this);
    m_locality->setObjectName(QString::fromLatin1(LocalityField));
    for (const auto &name : taxpayerLocalities(m_dataDir))
        m_locality->addItem(qs(name));
    // findText gives -1 for a locality no longer listed, which leaves the box without a selection.
    m_locality->setCurrentIndex(m_locality->findText(r.locality));
    m_taxpayerBox = new QComboBox(this);
    m_taxpayerBox->setObjectName(QString::fromLatin1(TaxpayerField));
    // At least 30 widths of 'M', so long entries stay readable.
    m_taxpayerBox->setMinimumWidth(m_taxpayerBox->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 30);
    form->addRow(QStringLiteral("Localitatea"), m_locality);
    form->addRow(QStringLiteral("Titular / ROL"), m_taxpayerBox);
    layout->addLayout(form);
    // Filled after the locality is restored, so the remembered taxpayer is looked for in that
    // locality's list.
    fillTaxpayers();
    m_taxpayerBox->setCurrentIndex(m_taxpayerBox->findText(r.taxpayer));
    // Connected only now, so restoring the locality above does not refill the list a second time.
    connect(m_locality, &QComboBox::currentIndexChanged, this, [this] { fillTaxpayers(); });

    QList<QWidget *> order{m_locality, m_taxpayerBox};
    if (m_mode == Mode::Confirmation) {
        auto *panel = new QGroupBox(this);
        auto *grid = new QFormLayout(panel);
        grid->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *numberRow = new QHBoxLayout;
        // A label: the number changes only through editNumber, which reads it again after the
        // number window.
        m_number = new QLabel(QString::number(nextConfirmationNumber(m_dataDir)), panel);
        m_number->setObjectName(QStringLiteral("NrConf"));
        auto *numberButton = new QToolButton(panel);
        numberButton->setText(QStringLiteral("..."));
        numberButton->setToolTip(QStringLiteral("Modifica numarul Confirmarii."));
        connect(numberButton, &QToolButton::clicked, this, &ChooseRollWindow::editNumber);
        numberRow->addWidget(m_number);
        numberRow->addWidget(numberButton);
        numberRow->addStretch(1);
        grid->addRow(QStringLiteral("Confirmare nr."), numberRow);

        auto *amountRow = new QHBoxLayout;
        m_amount = new app::NumberField(app::NumberForm{6, 0, false}, panel);
        m_amount->setObjectName(QString::fromLatin1(AmountField));
        // The amount, address number, address date and recipient fields always start fresh; only
        // the fields that remember() saves come back.
        m_amount->setText(QStringLiteral("0"));
        amountRow->addWidget(m_amount);
        amountRow->addWidget(new QLabel(QStringLiteral("lei."), panel));
        grid->addRow(QStringLiteral("Suma"), amountRow);
        m_date = dateField(QStringLiteral("DataConf"), r.date, panel);
        grid->addRow(QStringLiteral("din data"), m_date);
        // The borderou field starts with the remembered text, which is empty on first use.
        m_borderou = new app::NumberField(app::NumberForm{10, 0, false}, panel);
        m_borderou->setObjectName(QString::fromLatin1(BorderouNumberField));
        m_borderou->setText(r.borderou);
        grid->addRow(QStringLiteral("Borderou nr."), m_borderou);
        m_borderouDate = dateField(QStringLiteral("BordData"), r.borderouDate, panel);
        grid->addRow(QStringLiteral("din data"), m_borderouDate);
        m_classification = new QComboBox(panel);
        m_classification->setObjectName(QStringLiteral("CodCLX"));
        for (const auto &item : classificationItems(m_dataDir))
            m_classification->addItem(qs(item));
        const int kept = m_classification->findText(r.classification);
        // Unlike the locality, an unknown classification falls back to the first item.
        m_classification->setCurrentIndex(kept >= 0 ? kept : 0);
        grid->addRow(QStringLiteral("Cod clasificare"), m_classification);
        // The recipient's fields hold no more than their columns of Confirm.
        m_recipient = new QLineEdit(panel);
        m_recipient->setObjectName(QString::fromLatin1(RecipientNameField));
        m_recipient->setMaxLength(RecipientNameWidth);
        m_recipientLocality = new QLineEdit(panel);
        m_recipientLocality->setObjectName(QString::fromLatin1(RecipientLocalityField));
        m_recipientLocality->setMaxLength(RecipientLocalityWidth);
        m_recipientAddress = new QLineEdit(panel);
        m_recipientAddress->setObjectName(QString::fromLatin1(RecipientAddressField));
        m_recipientAddress->setMaxLength(RecipientAddressWidth);
        grid->addRow(QStringLiteral("Nume destinatar"), m_recipient);
        grid->addRow(QStringLiteral("Localitate destinatar"), m_recipientLocality);
        grid->addRow(QStringLiteral("Adresa destinatar"), m_recipientAddress);
        m_addressNumber = new app::NumberField(app::NumberForm{10, 0, false}, panel);
        m_addressNumber->setObjectName(QString::fromLatin1(AddressNumberField));
        m_addressNumber->setText(QStringLiteral("0"));
        grid->addRow(QStringLiteral("Adresa inaintata Nr."), m_addressNumber);
        m_addressDate = dateField(QStringLiteral("AdrData"), base::Date::today(), panel);
        grid->addRow(QStringLiteral("din data"), m_addressDate);
        layout->addWidget(panel);
        // Enter runs through the confirmation fields after the taxpayer box and then reaches "Am
        // ales".
        order << m_amount << m_date << m_borderou << m_borderouDate << m_classification << m_recipient
              << m_recipientLocality << m_recipientAddress << m_addressNumber << m_addressDate;
    }

    m_choose = new QPushButton(QStringLiteral("Am ales"), this);
    auto *cancel = new QPushButton(QStringLiteral("Renunt"), this);
    layout->addLayout(app::dialogButtonRow({m_choose, cancel}));
    connect(m_choose, &QPushButton::clicked, this, &ChooseRollWindow::choose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // finished is emitted on accept and on reject, so the values are remembered either way.
    connect(this, &QDialog::finished, this, [this] { remember(); });
    app::installEnterNavigation(this, order, m_choose);
}

void ChooseRollWindow::fillTaxpayers()
{
    // Both are cleared together to keep the box's indexes and m_taxpayers aligned.
    m_taxpayerBox->clear();
    m_taxpayers.clear();
    if (m_locality->currentIndex() < 0)
        return;
    for (const auto &t : taxpayersOf(m_dataDir, m_locality->currentText().toStdString())) {
        m_taxpayers.push_back(t.IDGOS);
        m_taxpayerBox->addItem(qs(t.entry));
    }
    // No taxpayer is preselected, so one must be chosen; the constructor may then restore the
    // remembered one.
    m_taxpayerBox->setCurrentIndex(-1);
}

void ChooseRollWindow::editNumber()
{
    ConfirmationNumberWindow dialog(m_dataDir, this);
    // The label is refreshed from nextConfirmationNumber rather than taken from the dialog;
    // m_number is set only in Confirmation mode.
    if (dialog.exec() == QDialog::Accepted && m_number)
        m_number->setText(QString::number(nextConfirmationNumber(m_dataDir)));
}

void ChooseRollWindow::remember()
{
    Remembered &r = remembered();
    // Texts are kept, not indexes, so a changed list still finds them by name.
    r.locality = m_locality->currentText();
    r.taxpayer = m_taxpayerBox->currentText();
    // The confirmation widgets exist only in this mode.
    if (m_mode == Mode::Confirmation) {
        r.borderou = m_borderou->text();
        r.classification = m_classification->currentText();
        r.date = toDate(m_date->date());
        r.borderouDate = toDate(m_borderouDate->date());
    }
}

void ChooseRollWindow::choose()
{
    app::QtInteraction ui(this);
    // An unselected locality is passed on as an empty name.
    const std::string locality = m_locality->currentIndex() >= 0 ? m_locality->currentText().toStdString() : "";
    const int at = m_taxpayerBox->currentIndex();
    // An empty selection or an index outside m_taxpayers becomes nullopt, which is left for the
    // checks to report.
    const std::optional<int64_t> idgos =
        at >= 0 && at < static_cast<int>(m_taxpayers.size()) ? std::optional<int64_t>(m_taxpayers[size_t(at)])
                                                              : std::nullopt;
    app::runOperation(ui, windowTitle().toStdString(), [&] {
        if (m_mode == Mode::Taxpayer) {
            // Returns the taxpayer or nothing; on nothing the dialog stays open.
            if (auto chosen = checkChosenTaxpayer(ui, m_dataDir, locality, idgos)) {
                // A copy is kept behind a shared pointer to const.
                m_taxpayer = std::make_shared<const Taxpayer>(*chosen);
                accept();
            }
            return;
        }
        // Values are passed as the widgets hold them, with the recipient text not squeezed.
        ConfirmationInput in;
        in.locality = locality;
        in.idgos = idgos;
        in.amount = amountOf(m_amount);
        in.date = toDate(m_date->date());
        in.borderouNumber = numberOf(m_borderou);
        in.borderouDate = toDate(m_borderouDate->date());
        in.classification = m_classification->currentText().toStdString();
        in.recipientName = m_recipient->text().toStdString();
        in.recipientLocality = m_recipientLocality->text().toStdString();
        in.recipientAddress = m_recipientAddress->text().toStdString();
        in.addressNumber = numberOf(m_addressNumber);
        in.addressDate = toDate(m_addressDate->date());
        // When nothing is returned, the window stays open with m_idconf empty.
        m_idconf = addConfirmation(ui, m_dataDir, in);
        if (m_idconf) {
            // When the lookup finds nothing, the window is still accepted, with m_taxpayer left as
            // it was.
            if (auto chosen = findTaxpayer(m_dataDir, *idgos))
                m_taxpayer = std::make_shared<const Taxpayer>(*chosen);
            accept();
        }
    });
}

} // namespace kadrela::documents::ui
