#pragma once
// The windows of the import from the agricultural register: the choice of what to take
// ("Preluare Date RA 2010") and the report of a run, per roll, with the dry run's offer to
// import for real.

#include <QDialog>

#ifndef Q_MOC_RUN
#include "yearend/ra_import.h"
#endif

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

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

class RaReportWindow : public QDialog {
    Q_OBJECT
public:
    // dryRun: the report of a dry run, with "&Preia acum" (the window is then accepted).
    RaReportWindow(const RaPlan &plan, bool dryRun, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }
    QLabel *totals() const { return m_totals; }
    QPushButton *importButton() const { return m_import; }

private:
    QTableWidget *m_table = nullptr;
    QLabel *m_totals = nullptr;
    QPushButton *m_import = nullptr;
};

} // namespace kadrela::yearend::ui
