/*
 * Builds the year-start choice window with three checked boxes and three buttons, and reads the
 * boxes back through pages, arrears and fees. The dry-run button only emits dryRunRequested, so
 * the window stays open and the caller decides what a dry run does; accept and reject end exec()
 * as usual.
 */
#include "yearend/ui/ImportSelect.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::yearend::ui {

ImportSelect::ImportSelect(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportSelect"));
    setWindowTitle(QStringLiteral("Initializare An Nou"));
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Alegeti datele de preluat din 2012"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);

    // Every box starts checked and joins the layout in call order, which fixes the order on
    // screen.
    auto box = [this, layout](const char *name, const QString &caption) {
        auto *b = new QCheckBox(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setChecked(true);
        layout->addWidget(b);
        return b;
    };
    m_pages = box("MatricolaOk", QStringLiteral("Preia Matricola actualizata de anul trecut"));
    m_arrears = box("RamasiteOk", QStringLiteral("Preia lista de ramasite calculata la 1.ian.a.c."));
    m_fees = box("TaxeOk", QStringLiteral("Preia taxele restante din anul trecut"));
    // The pages are taken over in every case: their box only says so.
    m_pages->setEnabled(false);

    auto *buttons = new QHBoxLayout;
    m_accept = new QPushButton(QStringLiteral("&Am ales"), this);
    // As the default button, "&Am ales" answers Enter.
    m_accept->setDefault(true);
    m_dryRun = new QPushButton(QStringLiteral("&Simulare"), this);
    m_dryRun->setToolTip(QStringLiteral("Arata ce s-ar prelua, fara sa modifice datele"));
    auto *cancel = new QPushButton(QStringLiteral("&Renunt"), this);
    buttons->addWidget(m_accept);
    buttons->addWidget(m_dryRun);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_accept, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_dryRun, &QPushButton::clicked, this, &ImportSelect::dryRunRequested);
}

// The pages box is disabled but checked, so the person cannot turn pages() off.
bool ImportSelect::pages() const { return m_pages->isChecked(); }
bool ImportSelect::arrears() const { return m_arrears->isChecked(); }
bool ImportSelect::fees() const { return m_fees->isChecked(); }

} // namespace kadrela::yearend::ui
