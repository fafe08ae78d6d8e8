#pragma once
// The choice of a borderou ("Borderouri").

#ifndef Q_MOC_RUN
#include "reports/borderou.h"
#endif

#include <QDialog>

#include <optional>
#include <vector>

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

} // namespace kadrela::reports::ui
