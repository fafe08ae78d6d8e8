#pragma once
// "Nomenclator Coduri clasificare bugetara": the claim groups with their classification
// codes (each added or changed through CodeDialog).

#include <QDialog>

#include <cstdint>
#include <vector>

class QPushButton;

namespace kadrela::app {
struct Session;
class Grid;
class RowsModel;
} // namespace kadrela::app

namespace kadrela::storage {

struct ClassificationCode;

class CodesWindow : public QDialog {
    Q_OBJECT
public:
    explicit CodesWindow(app::Session &session, QWidget *parent = nullptr);
    ~CodesWindow() override;

    app::Grid *grid() const { return m_grid; }
    QPushButton *button(const QString &caption) const;
    // The IDCOD of the current row, or 0.
    std::int64_t currentId() const;

private:
    void reload(std::int64_t selectId);
    void addCode();
    void modifyCode();
    void deleteCode();

    app::Session &m_session;
    app::Grid *m_grid = nullptr;
    app::RowsModel *m_model = nullptr;
    std::vector<ClassificationCode> m_rows;
    int m_order = 0;
    QList<QPushButton *> m_buttons;
};

} // namespace kadrela::storage
