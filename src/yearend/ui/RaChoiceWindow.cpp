/*
 * Builds the dialog where the person picks what the agricultural register import takes (land,
 * buildings or both) and whether it is only a dry run. The caller reads options() and dryRun()
 * after exec returns Accepted. "&Preia" accepts only when at least one kind is checked.
 */
#include "yearend/ui/RaChoiceWindow.h"

#include "app/ui/QtInteraction.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::yearend::ui {

RaChoiceWindow::RaChoiceWindow(int fiscalYear, int count, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Preluare Date RA 2010"));
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Alegeti ce vreti sa preluati din RA 2010"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto *form = new QFormLayout;
    // Object names give each widget a fixed handle; take below points its message at PreiaTeren by
    // name.
    auto *year = new QLabel(QString::number(fiscalYear), this);
    year->setObjectName(QStringLiteral("AnulRA"));
    form->addRow(QStringLiteral("Anul preluat din RA 2010:"), year);
    auto *positions = new QLabel(QString::number(count), this);
    positions->setObjectName(QStringLiteral("NumarPozitii"));
    form->addRow(QStringLiteral("Numar de pozitii de preluat"), positions);
    layout->addLayout(form);
    m_land = new QCheckBox(QStringLiteral("Preia terenurile"), this);
    m_land->setObjectName(QStringLiteral("PreiaTeren"));
    // Both kinds start checked and the dry run unchecked, so accepting straight away imports
    // everything for real.
    m_land->setChecked(true);
    m_buildings = new QCheckBox(QStringLiteral("Preia constructiile"), this);
    m_buildings->setObjectName(QStringLiteral("PreiaCladiri"));
    m_buildings->setChecked(true);
    m_dryRun = new QCheckBox(QStringLiteral("Doar proba: arata ce s-ar schimba, fara sa modifice nimic"), this);
    m_dryRun->setObjectName(QStringLiteral("Proba"));
    layout->addWidget(m_land);
    layout->addWidget(m_buildings);
    layout->addWidget(m_dryRun);
    auto *buttons = new QHBoxLayout;
    m_take = new QPushButton(QStringLiteral("&Preia"), this);
    // Enter presses "&Preia"; "&Renunt" is kept from taking the default role when focused.
    m_take->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Renunt"), this);
    cancel->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(m_take);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // "&Preia" goes through take, which checks the choice, instead of straight to accept.
    connect(m_take, &QPushButton::clicked, this, &RaChoiceWindow::take);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

RaOptions RaChoiceWindow::options() const
{
    // Fields in the order land, then buildings, as RaOptions is built here.
    return RaOptions{m_land->isChecked(), m_buildings->isChecked()};
}

bool RaChoiceWindow::dryRun() const
{
    return m_dryRun->isChecked();
}

void RaChoiceWindow::take()
{
    // With neither kind checked the dialog stays open and the problem is shown at the land box.
    if (!m_land->isChecked() && !m_buildings->isChecked()) {
        app::QtInteraction(this).fieldProblem("PreiaTeren", "Nu ati selectat nimic!");
        return;
    }
    accept();
}

} // namespace kadrela::yearend::ui
