/*
 * Collects the particulars of a natural person's fiscal certificate and issues it.
 * issueCertificateFromWindow checks the person type, runs the window, records the register box and
 * passes input() to issueCertificate with storage::FiscalYear. The window is filled from
 * certificateDefaults and from the household's propertyLines. m_registerDir holds the register
 * folder: it is taken from the defaults, replaced only through locate(), and passed on by input()
 * only while the box is checked. Checking the box goes through acceptCertificateRegister, which
 * can undo the check.
 */
#include "documents/ui/CertificateWindow.h"

#include "app/ui/Fields.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "base/text.h"
#include "documents/ui/DocumentWidgets.h"
#include "storage/startup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::documents::ui {

namespace {

// The name becomes the widget's object name, and the length caps how many characters can be typed.
QLineEdit *textField(const QString &name, int length, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(length);
    return edit;
}

// Whole amounts are shown with 0 decimals and any other amount with 2, so a stamp duty of 15 shows
// as 15.
QString amountText(base::Decimal v)
{
    return QString::fromStdString(v.toString(v == v.truncated() ? 0 : 2));
}

} // namespace

CertificateWindow::CertificateWindow(app::Session &session, int64_t idgos, const QString &name,
                                     const QString &locality, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("CFiscDet"));
    setWindowTitle(QStringLiteral("Certificat Fiscal Persoana Fizica"));
    setModal(true);
    const auto data = session.dataFolder();
    // The defaults are read once, here; they fill the number, the register folder, the purposes,
    // the stamp duty and the register box.
    const CertificateDefaults defaults = certificateDefaults(data);
    const base::Date today = base::Date::today();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(headingLabel(QStringLiteral("Date suplimentare"), this));
    auto *grid = new QGridLayout;
    int row = 0;
    const auto label = [&](const QString &text, int r, int c) { grid->addWidget(new QLabel(text, this), r, c); };

    m_number = textField(QStringLiteral("CFNr"), 16, this);
    // Read-only and only a proposal: the certificate's real number is chosen at issue, so input()
    // does not carry it.
    m_number->setText(QString::number(defaults.nextNumber));
    m_number->setReadOnly(true);
    m_number->setToolTip(QStringLiteral("Numarul propus; certificatul primeste urmatorul numar liber la emitere."));
    m_date = dateField(QStringLiteral("CFData"), today, this);
    label(QStringLiteral("Certificat Fiscal   Nr."), row, 0);
    grid->addWidget(m_number, row, 1);
    label(QStringLiteral("din data"), row, 2);
    // Each row's last widget advances row, so every label and field pair gets a fresh grid row.
    grid->addWidget(m_date, row++, 3);

    m_requestNumber = textField(QStringLiteral("CereNr"), 16, this);
    m_requestDate = dateField(QStringLiteral("CereData"), today, this);
    label(QStringLiteral("ca urmare a cererii   Nr."), row, 0);
    grid->addWidget(m_requestNumber, row, 1);
    label(QStringLiteral("din data"), row, 2);
    grid->addWidget(m_requestDate, row++, 3);

    m_name = textField(QStringLiteral("NumePrenume"), 40, this);
    m_name->setText(name);
    m_name->setReadOnly(true);
    grid->addWidget(m_name, row++, 0, 1, 4);

    m_idType = new QComboBox(this);
    m_idType->setObjectName(QStringLiteral("CITip"));
    // C.I. is first, so it is the type a new certificate starts with.
    m_idType->addItems({QStringLiteral("C.I."), QStringLiteral("B.I.")});
    m_idSeries = textField(QStringLiteral("CISeria"), 6, this);
    m_idNumber = textField(QStringLiteral("CINr"), 20, this);
    auto *identity = new QHBoxLayout;
    identity->addWidget(m_idType);
    identity->addWidget(new QLabel(QStringLiteral("Seria"), this));
    identity->addWidget(m_idSeries);
    identity->addWidget(new QLabel(QStringLiteral("Nr."), this));
    identity->addWidget(m_idNumber, 1);
    label(QStringLiteral("legitimat cu"), row, 0);
    grid->addLayout(identity, row++, 1, 1, 3);

    m_property = new QComboBox(this);
    m_property->setObjectName(QStringLiteral("TipSup"));
    // Item 0 stands for all properties; input() leaves the property empty when it is selected.
    m_property->addItem(QStringLiteral(" * toate proprietatile *"));
    app::QtInteraction ui(this);
    app::runOperation(ui, "Certificat Fiscal", [&] {
        // The household's property lines follow item 0 in the order propertyLines returns them.
        for (const auto &line : propertyLines(data, session.settings, idgos))
            m_property->addItem(qs(line));
    });
    label(QStringLiteral("figureaza inscris in evidentele noastre fiscale cu"), row++, 0);
    grid->addWidget(m_property, row++, 0, 1, 4);
    m_propertyLocality = textField(QStringLiteral("SupPoz"), 60, this);
    m_propertyLocality->setText(locality);
    label(QStringLiteral("situata in"), row, 0);
    grid->addWidget(m_propertyLocality, row++, 1, 1, 3);

    m_register = new QCheckBox(QStringLiteral("Suprafete conform cu Registrul Agricol 2010 - 2014"), this);
    m_register->setObjectName(QStringLiteral("CheckBox1"));
    grid->addWidget(m_register, row++, 0, 1, 4);
    m_registerFolder = textField(QStringLiteral("CaleRA"), 260, this);
    m_registerFolder->setReadOnly(true);
    m_locate = new QPushButton(QStringLiteral("..."), this);
    m_locate->setObjectName(QStringLiteral("LocateRA"));
    // Wide enough for four dots plus 16 pixels of margin.
    m_locate->setFixedWidth(m_locate->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    m_locate->setToolTip(QStringLiteral("Localizati Baza de Date a Registrului Agricol (directorul DATA)."));
    m_registerDir = defaults.registerDir;
    // Without a register folder, the field shows a message instead of a path.
    m_registerFolder->setText(m_registerDir ? qs(m_registerDir->string())
                                            : QStringLiteral("Baza de date indisponibila."));
    label(QStringLiteral("Localizare Baza de Date Duravova Redaduz 2010-2014"), row, 0);
    grid->addWidget(m_registerFolder, row, 1, 1, 2);
    grid->addWidget(m_locate, row++, 3);

    m_purpose = new QComboBox(this);
    m_purpose->setObjectName(QStringLiteral("Serveste"));
    m_purpose->setEditable(true);
    for (const auto &p : defaults.purposes)
        m_purpose->addItem(qs(p));
    // The edit text is cleared after the items are added, so no earlier purpose is proposed.
    m_purpose->setEditText(QString());
    label(QStringLiteral("Prezentul serveste la"), row, 0);
    grid->addWidget(m_purpose, row++, 1, 1, 3);

    m_stampDuty = new app::NumberField(app::NumberForm{6, 2, false}, this);
    m_stampDuty->setObjectName(QStringLiteral("TimbruVal"));
    m_stampDuty->setText(amountText(defaults.stampDuty));
    auto *duty = new QHBoxLayout;
    duty->addWidget(m_stampDuty);
    duty->addWidget(new QLabel(QStringLiteral("lei"), this));
    duty->addStretch();
    label(QStringLiteral("Taxa de timbru de"), row, 0);
    grid->addLayout(duty, row++, 1, 1, 3);

    m_receiptNumber = textField(QStringLiteral("TaxaChitNr"), 16, this);
    m_receiptDate = dateField(QStringLiteral("TaxaChitData"), today, this);
    label(QStringLiteral("Achitat cu Chitanta Nr."), row, 0);
    grid->addWidget(m_receiptNumber, row, 1);
    label(QStringLiteral("din data"), row, 2);
    grid->addWidget(m_receiptDate, row++, 3);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    m_choose = new QPushButton(QStringLiteral("Am ales"), this);
    auto *cancel = new QPushButton(QStringLiteral("Renunt"), this);
    layout->addLayout(app::dialogButtonRow({m_choose, cancel}));
    // Enter walks these widgets in this order and ends on "Am ales"; the read-only number and name
    // are left out.
    app::installEnterNavigation(this,
                                {m_date, m_requestNumber, m_requestDate, m_idType, m_idSeries, m_idNumber, m_property,
                                 m_propertyLocality, m_register, m_purpose, m_stampDuty, m_receiptNumber, m_receiptDate},
                                m_choose);
    connect(m_choose, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_locate, &QPushButton::clicked, this, &CertificateWindow::locate);
    // The stored state of the box is shown as it is; a register that has gone away unchecks it.
    m_register->setChecked(defaults.fromRegister && m_registerDir.has_value());
    // Connected after the initial setChecked, so the stored state does not run
    // acceptCertificateRegister when the window opens.
    connect(m_register, &QCheckBox::toggled, this, &CertificateWindow::registerToggled);
    // The window is 720 pixels wide and as tall as the layout needs.
    resize(720, sizeHint().height());
}

// Only checking is validated. A refusal unchecks the box, which calls this again with false, and
// that call passes straight through.
void CertificateWindow::registerToggled(bool checked)
{
    app::QtInteraction ui(this);
    if (checked && !acceptCertificateRegister(ui, m_registerDir))
        m_register->setChecked(false);
}

void CertificateWindow::locate()
{
    app::QtInteraction ui(this);
    // The chooser starts at the current register folder, or at the data folder when none is known;
    // cancelling leaves everything unchanged.
    const auto folder =
        ui.chooseFolder("Indicati baza de date RA 2010-2014", m_registerDir.value_or(m_session.dataFolder()));
    if (!folder)
        return;
    app::runOperation(ui, "Cale Baza de date RA 2010", [&] {
        // rememberRegisterFolder gives back the path to use, or nothing when the folder is
        // rejected; on nothing the previous folder stays.
        const auto stored = rememberRegisterFolder(m_session.dataFolder(), folder->string());
        if (!stored) {
            ui.error("Cale Baza de date RA 2010", "Calea indicata nu este corecta!");
            return;
        }
        m_registerDir = stored;
        // The path returned is shown, not the one chosen.
        m_registerFolder->setText(qs(stored->string()));
    });
}

// Read after exec() so that the box's state is stored even when the window is cancelled.
bool CertificateWindow::registerChecked() const { return m_register->isChecked(); }

// Text fields go through base::Squeeze. The property stays unset unless a real property is picked,
// and the register folder unless the box is checked with a folder known.
CertificateInput CertificateWindow::input() const
{
    CertificateInput in;
    in.date = toDate(m_date->date());
    in.requestNumber = base::Squeeze(m_requestNumber->text().toStdString());
    in.requestDate = toDate(m_requestDate->date());
    in.idType = m_idType->currentText().toStdString();
    in.idSeries = base::Squeeze(m_idSeries->text().toStdString());
    in.idNumber = base::Squeeze(m_idNumber->text().toStdString());
    if (m_property->currentIndex() > 0)
        in.property = base::Squeeze(m_property->currentText().toStdString());
    in.propertyLocality = base::Squeeze(m_propertyLocality->text().toStdString());
    if (m_register->isChecked() && m_registerDir)
        in.registerDir = m_registerDir;
    in.purpose = base::Squeeze(m_purpose->currentText().toStdString());
    in.stampDuty = amountOf(m_stampDuty);
    in.receiptNumber = base::Squeeze(m_receiptNumber->text().toStdString());
    in.receiptDate = toDate(m_receiptDate->date());
    return in;
}

std::optional<IssuedCertificate> issueCertificateFromWindow(QWidget *parent, app::Session &session, int64_t idgos,
                                                            const std::string &personType, const QString &name,
                                                            const QString &locality)
{
    app::QtInteraction ui(parent);
    // The person type is checked before the window is built, so a refused holder sees no window.
    if (!acceptCertificateHolder(ui, personType))
        return std::nullopt;
    std::optional<IssuedCertificate> issued;
    app::runOperation(ui, "Certificat Fiscal", [&] {
        CertificateWindow window(session, idgos, name, locality, parent);
        const bool accepted = window.exec() == QDialog::Accepted;
        // Stored before the accepted test, so "Renunt" still remembers the box.
        rememberRegisterChoice(session.dataFolder(), window.registerChecked());
        if (!accepted)
            return;
        // Runs only on accept; issued stays empty on cancel or when issueCertificate returns
        // nothing.
        issued = issueCertificate(ui, session.dataFolder(), session.applicationFolder, session.settings, idgos,
                                  storage::FiscalYear, window.input());
    });
    return issued;
}

} // namespace kadrela::documents::ui
