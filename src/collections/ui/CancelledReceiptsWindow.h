#pragma once
// The list of cancelled documents with the lines of the selected one and its printed summary.

#include "app/ui/Session.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#ifndef Q_MOC_RUN
#include "collections/receipt_history.h"
#endif

namespace kadrela::app {
class Grid;
class QtInteraction;
class RowsModel;
} // namespace kadrela::app

namespace kadrela::collections::ui {

// "Chitante anulate"; open it through openCancelledReceipts, which says when there is none.
class CancelledReceiptsWindow : public QDialog {
    Q_OBJECT
public:
    CancelledReceiptsWindow(app::Session &session, std::vector<CancelledDocument> documents, QWidget *parent = nullptr);
    ~CancelledReceiptsWindow() override;

    app::Grid *documentGrid() const { return m_documents; }
    app::RowsModel *documentRows() const { return m_documentRows; }
    app::RowsModel *lineRows() const { return m_lineRows; }
    // Orders the upper grid by a column (a click on its title), keeping the selected document.
    void sortBy(int column);
    // "&Listeaza": the summary in the print preview.
    void printSummary();

private:
    void fill(std::optional<int64_t> keep);
    void showLines();

    app::Session &m_session;
    std::unique_ptr<app::QtInteraction> m_ui;
    std::vector<CancelledDocument> m_list;
    app::Grid *m_documents, *m_lines;
    app::RowsModel *m_documentRows, *m_lineRows;
};
void openCancelledReceipts(QWidget *parent, app::Session &session);

} // namespace kadrela::collections::ui
