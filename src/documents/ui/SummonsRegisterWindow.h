#pragma once
// "Somatii si Titluri": the register of the summonses issued, sortable by a click on a column
// title, from which a summons is printed again, its receipt confirmed ("Confirmare", window
// SummonsConfirmWindow) or cancelled with a reason ("Anuleaza", window SummonsCancelWindow),
// and the grid exported to a spreadsheet.

#include "app/ui/Session.h"

#include <QDialog>

#ifndef Q_MOC_RUN
#include "base/date.h"
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QPushButton;

namespace kadrela::app {
class Grid;
class RowsModel;
} // namespace kadrela::app

namespace kadrela::documents::ui {

class SummonsRegisterWindow : public QDialog {
    Q_OBJECT
public:
    explicit SummonsRegisterWindow(app::Session &session, QWidget *parent = nullptr);

    app::Grid *grid() const { return m_grid; }
    app::RowsModel *model() const { return m_model; }
    QPushButton *printButton() const { return m_print; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *exportButton() const { return m_export; }
    int rowCount() const { return static_cast<int>(m_ids.size()); }
    std::optional<int64_t> selected() const;
    void selectSummons(int64_t idsom);
    // The field the grid is ordered by ("" for the first ordering, by name and number).
    const std::string &orderedBy() const { return m_orderBy; }
    // A click on the title of column `column`: orders by its field and stays on the summons.
    void sortByColumn(int column);
    // The last spreadsheet written by "Export in Excel".
    const std::filesystem::path &lastExport() const { return m_lastExport; }

private:
    void reload(std::optional<int64_t> idsom);
    void print();
    void confirm();
    void cancel();
    void exportGrid();

    app::Session &m_session;
    app::Grid *m_grid = nullptr;
    app::RowsModel *m_model = nullptr;
    std::vector<int64_t> m_ids;
    std::string m_orderBy;
    QPushButton *m_print = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_export = nullptr;
    std::filesystem::path m_lastExport;
};

} // namespace kadrela::documents::ui
