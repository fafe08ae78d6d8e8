#pragma once
// The report of an import from the agricultural register, per roll, with the dry run's offer
// to import for real.

#include <QDialog>

#ifndef Q_MOC_RUN
#include "yearend/ra_import.h"
#endif

class QLabel;
class QPushButton;
class QTableWidget;

namespace kadrela::yearend::ui {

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
