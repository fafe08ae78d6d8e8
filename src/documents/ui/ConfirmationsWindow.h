#pragma once
// "Confirmare Debite": the register of debit receipt confirmations with its search, and the
// buttons that add one, delete the last one and print the selected one.

#include "app/ui/Session.h"

#include <QDialog>

#include <cstdint>
#include <vector>

class QLineEdit;
class QPushButton;

namespace kadrela::app {
class Grid;
class RowsModel;
} // namespace kadrela::app

namespace kadrela::documents::ui {

class ConfirmationsWindow : public QDialog {
    Q_OBJECT
public:
    explicit ConfirmationsWindow(app::Session &session, QWidget *parent = nullptr);

    app::Grid *grid() const { return m_grid; }
    QLineEdit *rollSearch() const { return m_roll; }
    QLineEdit *nameSearch() const { return m_name; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *printButton() const { return m_print; }
    int rowCount() const { return static_cast<int>(m_ids.size()); }
    // The IDCONF of the selected row.
    std::optional<int64_t> selected() const;

private:
    // Rereads the register under the search; positions on `idconf`, else on the last row.
    void reload(std::optional<int64_t> idconf = std::nullopt);
    void add();
    void remove();
    void print();

    app::Session &m_session;
    app::Grid *m_grid = nullptr;
    app::RowsModel *m_model = nullptr;
    std::vector<int64_t> m_ids;
    QLineEdit *m_roll = nullptr;
    QLineEdit *m_name = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_print = nullptr;
};

} // namespace kadrela::documents::ui
