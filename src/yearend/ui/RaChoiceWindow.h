#pragma once
// The choice of what to take from the agricultural register ("Preluare Date RA 2010").

#include <QDialog>

#ifndef Q_MOC_RUN
#include "yearend/ra_import.h"
#endif

class QCheckBox;
class QPushButton;

namespace kadrela::yearend::ui {

class RaChoiceWindow : public QDialog {
    Q_OBJECT
public:
    RaChoiceWindow(int fiscalYear, int count, QWidget *parent = nullptr);

    RaOptions options() const;
    // "Doar proba": the plan is made and shown, nothing is changed.
    bool dryRun() const;

    QCheckBox *landBox() const { return m_land; }
    QCheckBox *buildingsBox() const { return m_buildings; }
    QCheckBox *dryRunBox() const { return m_dryRun; }
    QPushButton *takeButton() const { return m_take; }

private:
    void take();

    QCheckBox *m_land = nullptr;
    QCheckBox *m_buildings = nullptr;
    QCheckBox *m_dryRun = nullptr;
    QPushButton *m_take = nullptr;
};

} // namespace kadrela::yearend::ui
