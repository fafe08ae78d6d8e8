#pragma once
// "Nomenclator Coduri clasificare bugetara": the claim groups with their classification
// codes, and the dialog "Cod clasificare".

#include <QDialog>

#include <cstdint>
#include <functional>
#include <vector>

class QLineEdit;
class QPushButton;

namespace kadrela::app {
struct Session;
class Grid;
class RowsModel;
} // namespace kadrela::app

namespace kadrela::storage {

struct ClassificationCode;
struct CodeForm;

class CodeDialog : public QDialog {
    Q_OBJECT
public:
    // `store` runs on "&Memoreaza" with the typed texts and says whether the dialog closes.
    CodeDialog(const QString &title, bool nameLocked, std::function<bool(CodeForm &)> store, QWidget *parent = nullptr);

    QLineEdit *groupField() const { return m_group; }
    QLineEdit *naturalField() const { return m_natural; }
    QLineEdit *legalField() const { return m_legal; }
    QPushButton *saveButton() const { return m_save; }

private:
    QLineEdit *m_group = nullptr;
    QLineEdit *m_natural = nullptr;
    QLineEdit *m_legal = nullptr;
    QPushButton *m_save = nullptr;
};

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
