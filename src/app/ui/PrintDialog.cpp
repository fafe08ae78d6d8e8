/*
 * Lets the user pick an installed printer and a number of copies, written into the QPrinter held
 * by reference only when Tipareste is pressed; Renunt leaves the printer unchanged. With no
 * printer installed, a notice is shown and the print button is disabled.
 */
#include "app/ui/PrintDialog.h"

#include "app/ui/Fields.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace kadrela::app {

PrintDialog::PrintDialog(QPrinter &printer, QWidget *parent)
    : QDialog(parent)
    , m_printer(printer)
{
    setWindowTitle(QStringLiteral("Tiparire"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_printerName = new QComboBox(this);
    m_printerName->setObjectName(QStringLiteral("Imprimanta"));
    m_printerName->addItems(QPrinterInfo::availablePrinterNames());
    // An empty printer name falls back to the system default. A name that is not listed makes
    // findText return -1, and the combo keeps its first entry.
    const QString chosen = printer.printerName().isEmpty() ? QPrinterInfo::defaultPrinterName() : printer.printerName();
    if (const int at = m_printerName->findText(chosen); at >= 0)
        m_printerName->setCurrentIndex(at);
    m_copies = new QSpinBox(this);
    m_copies->setObjectName(QStringLiteral("Copii"));
    m_copies->setRange(1, 99);
    // A copy count below 1 becomes 1; the 1 to 99 range also caps larger values at 99.
    m_copies->setValue(std::max(1, printer.copyCount()));
    auto *printerLabel = new QLabel(QStringLiteral("&Imprimanta"), this);
    printerLabel->setBuddy(m_printerName);
    auto *copiesLabel = new QLabel(QStringLiteral("Numar de &copii"), this);
    copiesLabel->setBuddy(m_copies);
    form->addRow(printerLabel, m_printerName);
    form->addRow(copiesLabel, m_copies);
    layout->addLayout(form);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("Nota"));
    if (m_printerName->count() == 0)
        m_notice->setText(QStringLiteral("Nu este instalata nici o imprimanta."));
    // The notice is shown only when it holds text, which happens only when no printer is listed.
    m_notice->setVisible(!m_notice->text().isEmpty());
    layout->addWidget(m_notice);
    m_print = new QPushButton(QStringLiteral("&Tipareste"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Renunt"), this);
    layout->addLayout(dialogButtonRow({m_print, cancel}));
    m_print->setEnabled(m_printerName->count() > 0);
    connect(m_print, &QPushButton::clicked, this, &PrintDialog::print);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    installEnterNavigation(this, {m_printerName, m_copies}, m_print);
    m_printerName->setFocus();
}

QString PrintDialog::notice() const
{
    return m_notice->text();
}

void PrintDialog::print()
{
    // Returns without accepting when no printer is listed, even though the button is already
    // disabled then.
    if (m_printerName->count() == 0)
        return;
    m_printer.setPrinterName(m_printerName->currentText());
    m_printer.setCopyCount(m_copies->value());
    accept();
}

} // namespace kadrela::app
