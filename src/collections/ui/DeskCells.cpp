/*
 * Shared helpers for the desk's grids. One reads a whole number typed in a cell; the others build
 * grids and cells with one look, so editable cells stand out in bold and amounts line up on the
 * right.
 */
#include "collections/ui/DeskCells.h"

#include <QHeaderView>
#include <QTableWidget>

#include <charconv>
#include <string>

namespace kadrela::collections::ui {

std::optional<int64_t> wholeNumber(const QString &text)
{
    // Blanks around the text are trimmed first, and an empty or all-blank text counts as 0, so
    // clearing a cell means zero.
    const std::string s = text.trimmed().toStdString();
    if (s.empty())
        return 0;
    int64_t v = 0;
    // from_chars accepts a leading minus but no plus sign, decimals or trailing text. "12a",
    // "1.5", "-" alone or a value beyond int64 all give nullopt.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

QTableWidget *makeGrid(QWidget *parent, const QString &name, const QStringList &headers)
{
    // The grid starts with no rows; the caller sets the row count before placing cells with
    // setCell.
    auto *grid = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels(headers);
    grid->verticalHeader()->hide();
    // Each row is six pixels taller than the font's line height.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts on a key press or the edit key, not on a double click.
    grid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Tab moves focus out of the grid instead of from cell to cell.
    grid->setTabKeyNavigation(false);
    return grid;
}

void setCell(QTableWidget *grid, int row, int column, const QString &text, bool amount, bool editable)
{
    // The grid takes ownership of the new item and replaces any item already in that cell.
    auto *item = new QTableWidgetItem(text);
    if (amount)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Without ItemIsEditable, the cell stays read-only whatever the grid's edit triggers are.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable)
        flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    if (editable) {
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
    }
    grid->setItem(row, column, item);
}

} // namespace kadrela::collections::ui
