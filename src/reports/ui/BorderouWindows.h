#pragma once
// The selection windows of the borderouri and the lists beside them: the choice of a
// borderou ("Borderouri"), the period ("Alegeti perioada") and the group of fines or taxes
// ("Lista Amenzi / Taxe").

#ifndef Q_MOC_RUN
#include "base/date.h"
#include "reports/borderou.h"
#endif

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;

namespace kadrela::app {
class Grid;
class RowsModel;
} // namespace kadrela::app

namespace kadrela::reports::ui {

// `BordSelect`: the borderouri in a grid (TIP, "Nr.", "Din data", "Valoare"); a click on a
// column title sorts by it; "Am ales", a double click or Enter takes the selected one.
class BorderouChoiceWindow : public QDialog {
    Q_OBJECT
public:
    BorderouChoiceWindow(std::vector<BorderouEntry> entries, QWidget *parent = nullptr);
    std::optional<BorderouEntry> chosen() const { return m_chosen; }

private:
    void choose();
    void sortBy(int column);
    void showRows();

    std::vector<BorderouEntry> m_entries;
    std::optional<BorderouEntry> m_chosen;
    app::Grid *m_grid = nullptr;
    app::RowsModel *m_model = nullptr;
    int m_sortColumn = -1;
    bool m_ascending = true;
};

// "Alegeti perioada": "Incepand cu data" (Data0) and "terminand cu data" (Data1), both
// today when created; "Am ales" refuses a period that ends before it starts.
class BorderouPeriodWindow : public QDialog {
    Q_OBJECT
public:
    explicit BorderouPeriodWindow(QWidget *parent = nullptr);
    base::Date from() const;
    base::Date to() const;

private:
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
};

// `SelGrupa`: caption "Lista Amenzi / Taxe", heading "Alegeti grupa".
class FineGroupWindow : public QDialog {
    Q_OBJECT
public:
    FineGroupWindow(const std::vector<std::string> &groups, QWidget *parent = nullptr);
    std::string group() const;
    bool onlyWithBalance() const;

private:
    QComboBox *m_group = nullptr;
    QCheckBox *m_withBalance = nullptr;
};

} // namespace kadrela::reports::ui
