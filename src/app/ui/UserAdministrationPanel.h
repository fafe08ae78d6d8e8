#pragma once
// "Gestiune utilizatori" of the administrator window: the users view in a grid with
// "Adaugare", "Modificare" (also a double click) and "Stergere", each user edited in
// UserDialog.

#include <QGroupBox>

#include <memory>

class QPushButton;

namespace kadrela::storage {
class UserAdministration;
struct UserRow;
} // namespace kadrela::storage

namespace kadrela::app {

struct Session;
class Grid;
class RowsModel;

class UserAdministrationPanel : public QGroupBox {
    Q_OBJECT
public:
    // Makes the users view; an error doing so is shown and leaves the panel disabled.
    UserAdministrationPanel(Session &session, QWidget *parent = nullptr);
    ~UserAdministrationPanel() override;

    Grid *grid() const { return m_grid; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *modifyButton() const { return m_modify; }
    QPushButton *deleteButton() const { return m_delete; }
    // Drops the users view (the administrator window closes).
    void release();

private:
    void reload(const QString &selectName = {});
    std::optional<storage::UserRow> currentRow() const;
    void addUser();
    void modifyUser();
    void deleteUser();

    Session &m_session;
    std::unique_ptr<storage::UserAdministration> m_admin;
    Grid *m_grid = nullptr;
    RowsModel *m_model = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_modify = nullptr;
    QPushButton *m_delete = nullptr;
};

} // namespace kadrela::app
