#pragma once
// "Verificari": the raw rows of Datorii.dbf or SoldCalc.dbf edited in place, a roll filter,
// and the rolls that occur more often than they should.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

#include <functional>
#include <memory>

namespace kadrela::storage {
class VerificationTables;
}

namespace kadrela::app {

struct Session;
class Grid;
class ResultSetModel;
class TableModel;

class VerificationWindow : public QDialog {
    Q_OBJECT
public:
    explicit VerificationWindow(Session &session, QWidget *parent = nullptr);
    ~VerificationWindow() override;

    QPushButton *button(const QString &caption) const;
    QLineEdit *rollField() const { return m_roll; }
    Grid *tableGrid() const { return m_upper; }
    Grid *duplicatesGrid() const { return m_lower; }
    QString explanation() const;

protected:
    void done(int r) override;

private:
    void showTable(bool debts);
    void showDuplicates(bool debts);
    bool runHeld(const std::function<void()> &work);

    Session &m_session;
    std::unique_ptr<storage::VerificationTables> m_tables;
    QLineEdit *m_roll = nullptr;
    QLabel *m_explanation = nullptr;
    Grid *m_upper = nullptr;
    Grid *m_lower = nullptr;
    TableModel *m_tableModel = nullptr;
    ResultSetModel *m_duplicatesModel = nullptr;
    QList<QPushButton *> m_buttons;
    bool m_busy = false;
};

} // namespace kadrela::app
