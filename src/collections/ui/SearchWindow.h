#pragma once
// The household search "Alegere ROL" of the cashier's desk: a copy of the households
// filtered as the fields are typed; Enter or "&Am ales" takes the household on the grid.

#include "collections/household_search.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QTableWidget;

namespace kadrela::app {
class QtInteraction;
}

namespace kadrela::collections::ui {

class SearchWindow : public QDialog {
    Q_OBJECT
public:
    SearchWindow(const HouseholdSearch &search, QWidget *parent = nullptr);
    ~SearchWindow() override;

    // Before each showing: name, ROL, CNP and address cleared (locality and form stay), the
    // cursor on ROL.
    void prepare();
    // The household chosen by the last accepted showing.
    const SearchRow &chosen() const { return m_chosen; }

    QTableWidget *grid() const { return m_grid; }
    QLineEdit *rolField() const { return m_rol; }
    QLineEdit *nameField() const { return m_name; }

private:
    void refresh();
    void choose();

    const HouseholdSearch &m_search;
    std::vector<SearchRow> m_rows;
    SearchRow m_chosen;
    QComboBox *m_locality;
    QLineEdit *m_name, *m_cnp, *m_rol, *m_address;
    QComboBox *m_form;
    QTableWidget *m_grid;
    std::unique_ptr<app::QtInteraction> m_ui;
};

} // namespace kadrela::collections::ui
