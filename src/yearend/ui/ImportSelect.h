#pragma once
// "Initializare An Nou": what to take over from last year's installation. The three boxes
// start checked; "&Am ales" accepts, "&Renunt" and Esc cancel. "&Simulare" shows what the
// import would do (a dry run) and leaves the choice open.

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace kadrela::yearend::ui {

class ImportSelect : public QDialog {
    Q_OBJECT
public:
    explicit ImportSelect(QWidget *parent = nullptr);

    bool pages() const;   // MatricolaOk
    bool arrears() const; // RamasiteOk
    bool fees() const;    // TaxeOk

    QCheckBox *pagesBox() const { return m_pages; }
    QCheckBox *arrearsBox() const { return m_arrears; }
    QCheckBox *feesBox() const { return m_fees; }
    QPushButton *acceptButton() const { return m_accept; }
    QPushButton *dryRunButton() const { return m_dryRun; }

signals:
    void dryRunRequested();

private:
    QCheckBox *m_pages = nullptr;
    QCheckBox *m_arrears = nullptr;
    QCheckBox *m_fees = nullptr;
    QPushButton *m_accept = nullptr;
    QPushButton *m_dryRun = nullptr;
};

} // namespace kadrela::yearend::ui
