#pragma once
// The household search "Alegere ROL" of the cashier's desk: the households matching the
// fields, searched again as they are typed (HouseholdSearch::search, through the
// register's index files where the name or the locality narrows them); Enter or "&Am ales"
// takes the household on the grid.

#include "collections/household_search.h"

#include <QDialog>

#include <filesystem>
#include <memory>

class QComboBox;
class QLineEdit;
class QSortFilterProxyModel;
class QTableView;

namespace kadrela::app {
class Grid;
class QtInteraction;
class RowsModel;
}

namespace kadrela::collections::ui {

class SearchWindow : public QDialog {
    Q_OBJECT
public:
    explicit SearchWindow(std::filesystem::path dataFolder, QWidget *parent = nullptr);
    ~SearchWindow() override;

    // Before each showing: name, ROL, CNP and address cleared (locality and form stay), the
    // cursor on ROL.
    void prepare();
    // The household chosen by the last accepted showing.
    const SearchRow &chosen() const { return m_chosen; }

    QTableView *grid() const;
    QLineEdit *rolField() const { return m_rol; }
    QLineEdit *nameField() const { return m_name; }

private:
    void refresh();
    void choose();

    std::filesystem::path m_dataFolder;
    std::vector<SearchRow> m_rows; // the rows of the last search, as the model holds them
    SearchRow m_chosen;
    QComboBox *m_locality;
    QLineEdit *m_name, *m_cnp, *m_rol, *m_address;
    QComboBox *m_form;
    app::RowsModel *m_model;
    QSortFilterProxyModel *m_sorted; // the order of a clicked column title
    app::Grid *m_grid;
    std::unique_ptr<app::QtInteraction> m_ui;
};

} // namespace kadrela::collections::ui
