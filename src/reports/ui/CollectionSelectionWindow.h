#pragma once
// "Lista de incasat": what the detailed list of amounts to collect covers: a locality (or
// " * indiferent *"), the calculation date (today or later), whether credits show and
// whether households that owe nothing are listed.

#include <QDialog>

#ifndef Q_MOC_RUN
#include "reports/household_lists.h"
#endif

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;

namespace kadrela::reports::ui {

class CollectionSelectionWindow : public QDialog {
    Q_OBJECT
public:
    CollectionSelectionWindow(const std::vector<std::string> &localities, QWidget *parent = nullptr);

    CollectionSelection selection() const;

    QComboBox *localityField() const { return m_locality; }
    QDateEdit *dateField() const { return m_date; }
    QCheckBox *creditsBox() const { return m_credits; }
    QCheckBox *withoutDebtBox() const { return m_withoutDebt; }
    QPushButton *showButton() const { return m_show; }

private:
    void showList();

    QComboBox *m_locality;
    QDateEdit *m_date;
    QCheckBox *m_credits, *m_withoutDebt;
    QPushButton *m_show;
};

} // namespace kadrela::reports::ui
