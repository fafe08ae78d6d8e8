/*
 * Implements three table models and the Grid view that shows them. RowsModel serves texts a window
 * hands over, and ResultSetModel copies a whole engine result set into strings on each
 * setResultSet. TableModel keeps only record numbers and key texts: it reads each cell from the
 * engine table by bookmark when the view asks for it, and writes edits back through edit, setValue
 * and post. Each model answers Qt::TextAlignmentRole for its number columns. Grid refits its
 * columns after each model reset and when it is shown, turns editRefused into an error dialog, and
 * shows cut cell texts as tooltips.
 */
#include "app/ui/Grids.h"

#include "app/ui/MessageDialog.h"
#include "storage/interaction.h"

#include "base/date.h"
#include "engine/error.h"
#include "engine/result_set.h"
#include "engine/table.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace kadrela::app {

namespace {
// The engine value's own text form is what the grids show; no formatting is added here.
QString displayText(const engine::Value &value)
{
    return QString::fromStdString(value.asText());
}

// Right and vertically centred for number columns, left otherwise. The models return this for
// cells and for horizontal headers alike, so a caption lines up with its column.
QVariant alignment(bool number)
{
    return QVariant::fromValue(Qt::Alignment(number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter));
}
} // namespace

RowsModel::RowsModel(QStringList captions, QObject *parent)
    : QAbstractTableModel(parent)
    , m_captions(std::move(captions))
{
}

// The whole list is replaced inside a model reset, which also makes an attached Grid refit its
// columns.
void RowsModel::setRows(std::vector<QStringList> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int RowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_captions.size());
}

// Alignment depends only on the column, so it is answered before the other roles. The same text
// serves as display and tooltip, so Grid::viewportEvent finds a tooltip already given and leaves
// it to the base view. A row shorter than the captions shows blanks in its missing columns.
QVariant RowsModel::data(const QModelIndex &index, int role) const
{
    if (index.isValid() && role == Qt::TextAlignmentRole)
        return alignment(std::find(m_numberColumns.begin(), m_numberColumns.end(), index.column()) != m_numberColumns.end());
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const QStringList &row = m_rows[size_t(index.row())];
    return index.column() < row.size() ? row[index.column()] : QString();
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_captions.size())
        return m_captions[section];
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return alignment(std::find(m_numberColumns.begin(), m_numberColumns.end(), section) != m_numberColumns.end());
    return QAbstractTableModel::headerData(section, orientation, role);
}

ResultSetModel::ResultSetModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// Reads the result set from its first row to eof into strings, leaving the cursor at eof. A column
// counts as numeric when at least one value is a number and no non-null value is anything else, so
// nulls are neutral. Example: 5, null, 7 make the column numeric; 5 and "x" do not; a column of
// nulls only is not numeric.
void ResultSetModel::setResultSet(engine::ResultSet &rs)
{
    beginResetModel();
    m_names.clear();
    m_rows.clear();
    for (int c = 0; c < rs.columnCount(); ++c)
        m_names << QString::fromStdString(rs.columnName(c));
    std::vector<int> numbers(size_t(rs.columnCount()), 0), others(size_t(rs.columnCount()), 0);
    for (rs.first(); !rs.eof(); rs.next()) {
        std::vector<QString> row;
        for (int c = 0; c < rs.columnCount(); ++c) {
            const engine::Value value = rs.value(c);
            if (value.isNumber())
                ++numbers[size_t(c)];
            else if (!value.isNull())
                ++others[size_t(c)];
            row.push_back(displayText(value));
        }
        m_rows.push_back(std::move(row));
    }
    m_numeric.assign(size_t(rs.columnCount()), false);
    for (size_t c = 0; c < m_numeric.size(); ++c)
        m_numeric[c] = numbers[c] > 0 && others[c] == 0;
    endResetModel();
}

// Names, rows and numeric flags are emptied together, so they stay the same length as the columns.
void ResultSetModel::clear()
{
    beginResetModel();
    m_names.clear();
    m_rows.clear();
    m_numeric.clear();
    endResetModel();
}

int ResultSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_names.size());
}

QVariant ResultSetModel::data(const QModelIndex &index, int role) const
{
    if (index.isValid() && role == Qt::TextAlignmentRole)
        return alignment(m_numeric[size_t(index.column())]);
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return m_rows[size_t(index.row())][size_t(index.column())];
}

QVariant ResultSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_names.size())
        return m_names[section];
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && size_t(section) < m_numeric.size())
        return alignment(m_numeric[size_t(section)]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

TableModel::TableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// Walks the table with first and next, so only the records its filter lets through are listed,
// then puts the cursor back on the first record if there is one. Keys are collected only when
// keyField names an existing field; otherwise keys stays empty, which later turns the key filter
// off.
TableModel::Rows TableModel::readRows(engine::Table &table, const std::string &keyField)
{
    Rows rows;
    if (!table.isOpen())
        return rows;
    const bool keyed = !keyField.empty() && table.fieldIndex(keyField) >= 0;
    rows.bookmarks.reserve(size_t(table.recordCount()));
    if (keyed)
        rows.keys.reserve(size_t(table.recordCount()));
    for (table.first(); !table.eof(); table.next()) {
        rows.bookmarks.push_back(table.bookmark().row);
        if (keyed)
            rows.keys.push_back(table.text(keyField));
    }
    if (!rows.bookmarks.empty())
        table.first();
    return rows;
}

void TableModel::reload(engine::Table *table)
{
    reload(table, table ? readRows(*table, m_keyField) : Rows{});
}

// A closed table is treated like none: no columns and no rows. The key column is matched to
// m_keyField without regard to case. The handed-in keys are dropped when there is no such column
// or when their count differs from the bookmarks, and applyKeyFilter then shows every row. The
// filter text is kept and applied to the new rows.
void TableModel::reload(engine::Table *table, Rows rows)
{
    beginResetModel();
    m_table = table && table->isOpen() ? table : nullptr;
    m_fields.clear();
    m_keyColumn = -1;
    m_rows = Rows{};
    if (m_table) {
        for (const auto &field : m_table->fields()) {
            if (!m_keyField.empty() && QString::fromStdString(field.name).compare(QString::fromStdString(m_keyField), Qt::CaseInsensitive) == 0)
                m_keyColumn = int(m_fields.size());
            m_fields.push_back({field.name, field.type});
        }
        m_rows = std::move(rows);
        if (m_keyColumn < 0 || m_rows.keys.size() != m_rows.bookmarks.size())
            m_rows.keys.clear();
    }
    applyKeyFilter();
    endResetModel();
}

// The reset is skipped when the trimmed text equals the current filter, so blanks typed around it
// do not rebuild the view.
void TableModel::setKeyFilter(const QString &text)
{
    const std::string filter = text.trimmed().toStdString();
    if (filter == m_filter)
        return;
    beginResetModel();
    m_filter = filter;
    applyKeyFilter();
    endResetModel();
}

// A trailing '*' compares the key's first n-1 characters with the filter minus its star. Example:
// "12*" matches "123" and "12" but not "1". A lone "*" compares zero characters and matches every
// key.
bool TableModel::keyMatches(const std::string &key) const
{
    if (!m_filter.empty() && m_filter.back() == '*')
        return key.compare(0, m_filter.size() - 1, m_filter, 0, m_filter.size() - 1) == 0;
    return key == m_filter;
}

// Rebuilds m_shown as ascending positions into m_rows; rowCount, data and setData translate a view
// row through it.
void TableModel::applyKeyFilter()
{
    m_shown.clear();
    const size_t count = m_rows.bookmarks.size();
    if (m_filter.empty() || m_rows.keys.size() != count) { // no filter, or a table without the key field
        m_shown.resize(count);
        for (size_t i = 0; i < count; ++i)
            m_shown[i] = std::uint32_t(i);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        if (keyMatches(m_rows.keys[i]))
            m_shown.push_back(std::uint32_t(i));
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

// Number alignment comes from the field types 'N' and 'F'. Each display or edit read moves the
// table's cursor to the row's bookmark, so the table's current record is the one of the cell read
// last.
QVariant TableModel::data(const QModelIndex &index, int role) const
{
    if (index.isValid() && role == Qt::TextAlignmentRole)
        return alignment(m_fields[size_t(index.column())].type == 'N' || m_fields[size_t(index.column())].type == 'F');
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole) || !m_table)
        return {};
    try {
        engine::Bookmark bookmark;
        bookmark.row = m_rows.bookmarks[m_shown[size_t(index.row())]];
        m_table->gotoBookmark(bookmark);
        return displayText(m_table->value(m_fields[size_t(index.column())].name));
    } catch (const std::exception &) {
        return {}; // the record is gone (packed or deleted elsewhere): shown blank
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && size_t(section) < m_fields.size())
        return QString::fromStdString(m_fields[size_t(section)].name);
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && size_t(section) < m_fields.size())
        return alignment(m_fields[size_t(section)].type == 'N' || m_fields[size_t(section)].type == 'F');
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Every valid cell is editable, but Grid sets no edit triggers, so an editor opens only when a
// window sets triggers or starts one.
Qt::ItemFlags TableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

bool TableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !m_table || !m_table->isOpen())
        return false;
    const Field &field = m_fields[size_t(index.column())];
    const QString typed = value.toString();
    const std::string text = typed.trimmed().toStdString();
    engine::Value stored;
    if (field.type == 'N' || field.type == 'F') {
        if (!text.empty()) {
            bool ok = false;
            const double number = QString::fromStdString(text).toDouble(&ok);
            if (!ok || !std::isfinite(number)) {
                m_lastError = QStringLiteral("Valoare incorecta pentru ") + QString::fromStdString(field.name) + QLatin1Char('.');
                emit editRefused(m_lastError);
                return false;
            }
            stored = engine::Value::number(number);
        }
    } else if (field.type == 'D') {
        if (!text.empty()) {
            const auto date = base::Date::parse(text);
            if (!date) {
                m_lastError = QStringLiteral("Data incorecta pentru ") + QString::fromStdString(field.name) + QLatin1Char('.');
                emit editRefused(m_lastError);
                return false;
            }
            stored = engine::Value::date(*date);
        }
    } else {
        stored = engine::Value::text(typed.toStdString());
    }
    // If any step throws, an open edit is cancelled so the table goes back to browsing, and the
    // engine's message is reported.
    try {
        engine::Bookmark bookmark;
        bookmark.row = m_rows.bookmarks[m_shown[size_t(index.row())]];
        m_table->gotoBookmark(bookmark);
        m_table->edit();
        m_table->setValue(field.name, stored);
        m_table->post();
    } catch (const std::exception &e) {
        if (m_table->state() != engine::Table::State::Browse)
            m_table->cancel();
        m_lastError = QString::fromStdString(e.what());
        emit editRefused(m_lastError);
        return false;
    }
    // When the key column was edited, the kept key is refreshed from the table, so the next filter
    // compares the new value.
    m_lastError.clear();
    // The row stays shown until the filter changes, even when its key no longer matches.
    if (index.column() == m_keyColumn && !m_rows.keys.empty())
        m_rows.keys[m_shown[size_t(index.row())]] = m_table->text(field.name);
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

// Rows are the font's height plus 8 pixels, the row numbers are hidden and the last column
// stretches. No edit triggers are set, so typing or double-clicking opens no editor by itself.
Grid::Grid(QWidget *parent)
    : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    verticalHeader()->hide();
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

int Grid::currentRow() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.row() : -1;
}

// Rows outside the model are ignored. The current index moves to column 0 of the row along with
// the selection, so currentRow() reports the same row.
void Grid::selectRow(int row)
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    setCurrentIndex(model()->index(row, 0));
    QTableView::selectRow(row);
}

// Connections from the previous model to this grid are removed first, so a model that has been
// swapped out no longer refits columns here or raises dialogs.
void Grid::setModel(QAbstractItemModel *model)
{
    if (QAbstractItemModel *old = this->model())
        disconnect(old, nullptr, this, nullptr);
    QTableView::setModel(model);
    if (!model)
        return;
    connect(model, &QAbstractItemModel::modelReset, this, &Grid::fitColumns);
    if (auto *table = qobject_cast<TableModel *>(model)) {
        // Shown once the editor has closed, so the dialog does not run inside the commit.
        connect(table, &TableModel::editRefused, this, [this](const QString &text) {
            QTimer::singleShot(0, this, [this, text] {
                MessageDialog::Mesaj(this, QStringLiteral("Eroare"), text, storage::ButtonOk, storage::KindError);
            });
        });
    }
    fitColumns();
}

// The cap is three fifths of the viewport but at least 160 pixels: a 1000-pixel viewport caps
// columns at 600, and a 200-pixel one at 160. Columns set to a mode other than Interactive keep
// their own sizing. Each remaining column gets its content width plus 8 pixels.
void Grid::fitColumns()
{
    if (!model() || model()->columnCount() == 0)
        return;
    QHeaderView *header = horizontalHeader();
    const int widest = std::max(160, viewport()->width() * 3 / 5);
    const int last = model()->columnCount() - 1;
    for (int c = 0; c <= last; ++c) {
        if (header->sectionResizeMode(c) != QHeaderView::Interactive)
            continue;
        if (c == last && header->stretchLastSection())
            continue; // it fills what the others leave; a width set here would outlast a narrower grid
        resizeColumnToContents(c); // the wider of the caption and the rows shown
        header->resizeSection(c, std::min(widest, header->sectionSize(c) + 8));
    }
}

void Grid::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    // The rows may have come before the grid had its width; fit them to the width it has now.
    fitColumns();
}

// A tooltip is shown only when the model gives none of its own, the text is not empty and the
// cell's size hint is wider than its rectangle; the event is then consumed. Over an uncut cell,
// any tooltip still showing is hidden and the event goes on to the base view.
bool Grid::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && model()) {
        // A cell cut by its column shows its whole text (a claim's full name, a long document).
        const auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid() && !index.data(Qt::ToolTipRole).isValid()) {
            const QString text = index.data(Qt::DisplayRole).toString();
            if (!text.isEmpty() && sizeHintForIndex(index).width() > visualRect(index).width()) {
                QToolTip::showText(help->globalPos(), text, viewport(), visualRect(index));
                return true;
            }
            QToolTip::hideText();
        }
    }
    return QTableView::viewportEvent(event);
}

// Does nothing unless an editor is open. commitData hands the editor's text to the model's
// setData, and the editor closes without moving to another cell.
void Grid::commitPendingEdit()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    // The open editor is the viewport's visible child widget.
    for (QWidget *editor : viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (editor->isVisible()) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
            return;
        }
    }
}

} // namespace kadrela::app
