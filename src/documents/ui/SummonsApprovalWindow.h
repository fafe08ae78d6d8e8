#pragma once
// "Confirmare Somatie - Titlu": the overdue lines of a summons shown for approval before it is
// stored, with their total. "&Memoreaza" approves (asking first when the lines do not fit the
// form), "&Renunt" and Esc give up.

#include <QDialog>

#ifndef Q_MOC_RUN
#include "documents/summons.h"
#endif

#include <vector>

class QLabel;
class QPushButton;

namespace kadrela::app {
class Grid;
class RowsModel;
} // namespace kadrela::app

namespace kadrela::documents::ui {

class SummonsApprovalWindow : public QDialog {
    Q_OBJECT
public:
    explicit SummonsApprovalWindow(std::vector<SummonsLine> lines, QWidget *parent = nullptr);

    app::Grid *grid() const { return m_grid; }
    QLabel *totalLabel() const { return m_total; }
    QPushButton *saveButton() const { return m_save; }

private:
    void save();

    std::vector<SummonsLine> m_lines;
    app::Grid *m_grid = nullptr;
    app::RowsModel *m_model = nullptr;
    QLabel *m_total = nullptr;
    QPushButton *m_save = nullptr;
};

// "Emitere Somatie si Titlu" for a household: its balance shown as of today in the window the
// cashier works in (`balanceShown` is called with today first), the lines approved in
// SummonsApprovalWindow, the summons stored and its document opened. Returns the IDSOM stored.
std::optional<int64_t> issueSummonsFromWindow(QWidget *parent, const std::filesystem::path &dataDir,
                                              const std::filesystem::path &applicationFolder,
                                              const storage::SettingsStore &settings, const std::string &user,
                                              int64_t idgos, const std::function<void(base::Date)> &balanceShown);

} // namespace kadrela::documents::ui
