#pragma once
// "Istoric chitante": the receipt history of one household or of the payments without debit
// (cancel, renumber, reprint, delete a cancelled document). The rules live in ReceiptHistory;
// the window shows and forwards.

#include "app/ui/Session.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#ifndef Q_MOC_RUN
#include "collections/receipt_history.h"
#endif

class QPushButton;

namespace kadrela::app {
class Grid;
class QtInteraction;
class RowsModel;
} // namespace kadrela::app

namespace kadrela::collections::ui {

// "Istoric chitante": idgos names the household, nothing the payments without debit.
class ReceiptHistoryWindow : public QDialog {
    Q_OBJECT
public:
    ReceiptHistoryWindow(app::Session &session, std::optional<int64_t> idgos, const QString &title,
                         QWidget *parent = nullptr);
    ~ReceiptHistoryWindow() override;

    // Whether a document was cancelled: the caller computes the balance again.
    bool changed() const { return m_changed; }

    app::Grid *documentGrid() const { return m_documents; }
    app::Grid *lineGrid() const { return m_lines; }
    app::RowsModel *documentRows() const { return m_documentRows; }
    app::RowsModel *lineRows() const { return m_lineRows; }
    QPushButton *button(const QString &caption) const;
    const std::vector<HistoryDocument> &documents() const { return m_list; }
    void selectDocument(int row);

private:
    void reload(std::optional<int64_t> keep, bool last = false);
    void showLines();
    std::optional<HistoryDocument> selected() const;
    void cancelSelected();
    void renumberSelected();
    void reprintSelected();
    void deleteSelected();

    app::Session &m_session;
    std::optional<int64_t> m_idgos;
    std::unique_ptr<app::QtInteraction> m_ui;
    std::unique_ptr<ReceiptHistory> m_history;
    std::vector<HistoryDocument> m_list;
    app::Grid *m_documents, *m_lines;
    app::RowsModel *m_documentRows, *m_lineRows;
    QList<QPushButton *> m_buttons;
    bool m_changed = false;
};

} // namespace kadrela::collections::ui
