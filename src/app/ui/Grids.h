#pragma once
// Grid models over the engine: a result set shown read-only, a table in table mode whose
// cells are edited in place, and a plain list of rows for windows that read their rows from a
// headless operation. Column captions are given by the window; fields keep the tables' own names.
//
// Habits of every grid (follow them in new windows by using Grid and these models):
// - numbers stand right-aligned: the models answer Qt::TextAlignmentRole for their number
//   columns (a table's N fields, a result set's number columns, the columns a window names
//   with RowsModel::setNumberColumns);
// - columns take the width of their contents (captions included, at least the widest cell of
//   the rows on screen) each time the rows are reset and when the grid is shown, up to a
//   share of the grid's width; the last one fills what is left; a cell too long for its
//   column shows its whole text as a tooltip;
// - an edit the table refuses is reported in the message dialog (its text says which
//   field and why), never reverted silently.

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>

#include <cstdint>
#include <string>
#include <vector>

namespace kadrela::engine {
class ResultSet;
class Table;
} // namespace kadrela::engine

namespace kadrela::app {

// Rows of display texts (captions and rows set by the window).
class RowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RowsModel(QStringList captions, QObject *parent = nullptr);
    void setRows(std::vector<QStringList> rows);
    // The columns that hold numbers: shown right-aligned.
    void setNumberColumns(std::vector<int> columns) { m_numberColumns = std::move(columns); }
    const QStringList &row(int r) const { return m_rows[size_t(r)]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_captions;
    std::vector<QStringList> m_rows;
    std::vector<int> m_numberColumns;
};

// A result set, read-only; every column, named by its field.
class ResultSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ResultSetModel(QObject *parent = nullptr);
    void setResultSet(engine::ResultSet &rs);
    void clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_names;
    std::vector<std::vector<QString>> m_rows;
    std::vector<bool> m_numeric; // per column: every value given is a number
};

// A table in table mode: the rows passing its filter, each cell editable. An edit is written
// at once (edit, setValue, post); a text that does not fit the field's type is refused and
// the cell keeps its value. Rows are not inserted or deleted here.
//
// Large tables: the model keeps only each row's bookmark and the text of one key field; a
// cell is read from the table when the grid shows it. The rows can be read off the window's
// thread (readRows) and handed over at once, and the key filter (setKeyFilter) works over
// the rows kept, without going back to the table, so that a keystroke in a filter field of
// a 450,000-row table costs milliseconds.
class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableModel(QObject *parent = nullptr);

    // What the model keeps of the rows of an open table.
    struct Rows {
        std::vector<std::uint32_t> bookmarks; // record numbers, ascending
        std::vector<std::string> keys;        // the key field's texts, trailing blanks removed
    };
    // The table's rows as they are now (those passing its own filter), with keyField's text
    // ("" or an absent field: no keys). Touches only the table: may run on a worker thread
    // while nothing else uses the table.
    static Rows readRows(engine::Table &table, const std::string &keyField);

    // The field the key filter compares ("" for none).
    void setKeyField(std::string field) { m_keyField = std::move(field); }
    // Shows the table's rows as they are now (call after opening, filtering or switching).
    void reload(engine::Table *table);
    // The same with rows already read by readRows (with this model's key field).
    void reload(engine::Table *table, Rows rows);
    // Shows only the rows whose key equals text, trailing blanks aside and case respected;
    // a text ending in '*' matches by its leading part. An empty text shows every row. The
    // filter stays for the tables loaded later.
    void setKeyFilter(const QString &text);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    QString lastError() const { return m_lastError; }

signals:
    // An edit was refused; the cell keeps its value. The grid shows the text.
    void editRefused(const QString &text);

private:
    void applyKeyFilter();
    bool keyMatches(const std::string &key) const;

    engine::Table *m_table = nullptr;
    struct Field {
        std::string name;
        char type = 'C';
    };
    std::vector<Field> m_fields;
    std::string m_keyField;
    int m_keyColumn = -1;
    Rows m_rows;
    std::string m_filter;               // as typed, trimmed
    std::vector<std::uint32_t> m_shown; // indexes into m_rows of the rows shown
    QString m_lastError;
};

// The program's grid: whole rows selected, compact rows, header captions left-aligned.
class Grid : public QTableView {
    Q_OBJECT
public:
    explicit Grid(QWidget *parent = nullptr);
    // The row of the current cell, or -1.
    int currentRow() const;
    void selectRow(int row);
    // Stores the cell being typed in, if any, and closes its editor.
    void commitPendingEdit();
    // Sizes the columns to their contents (done after every reset of the rows).
    void fitColumns();

    void setModel(QAbstractItemModel *model) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool viewportEvent(QEvent *event) override;
};

} // namespace kadrela::app
