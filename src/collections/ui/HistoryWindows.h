#pragma once
// The windows over the stored documents: the receipt history of one household or of the
// payments without debit (cancel, renumber, reprint, delete a cancelled document), its
// renumbering window "Modificare", the list of cancelled documents with its printed
// summary, and the debit details of one household. The rules live in ReceiptHistory and
// debitDetails; these windows show and forward.

#include "app/ui/Session.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#ifndef Q_MOC_RUN
#include "collections/receipt_history.h"
#endif

class QLabel;
class QLineEdit;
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

// "Modificare": the date, series and number of one document.
class RenumberDialog : public QDialog {
    Q_OBJECT
public:
    RenumberDialog(ReceiptHistory &history, const HistoryDocument &document, QWidget *parent = nullptr);
    ~RenumberDialog() override;
    QLineEdit *field(const QString &name) const;

private:
    void save();

    ReceiptHistory &m_history;
    int64_t m_idchit;
    std::unique_ptr<app::QtInteraction> m_ui;
    QLineEdit *m_date, *m_series, *m_number;
};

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

// The debit details of one household, read-only.
class DebitDetailsWindow : public QDialog {
    Q_OBJECT
public:
    DebitDetailsWindow(app::Session &session, int64_t idgos, const QString &numep, QWidget *parent = nullptr);
    ~DebitDetailsWindow() override;
    app::RowsModel *rows() const { return m_rows; }
    // False when the working table could not be made (the message was shown).
    bool opened() const { return m_opened; }

private:
    app::RowsModel *m_rows;
    bool m_opened = false;
};

// "Detalii Auto": the vehicle details of one household, read only.
class VehicleDetailsListWindow : public QDialog {
    Q_OBJECT
public:
    VehicleDetailsListWindow(app::Session &session, int64_t idgos, QWidget *parent = nullptr);
    ~VehicleDetailsListWindow() override;
    app::RowsModel *rows() const { return m_rows; }
    // False when AutoDet could not be read (the message was shown).
    bool opened() const { return m_opened; }

private:
    app::RowsModel *m_rows;
    bool m_opened = false;
};

} // namespace kadrela::collections::ui
