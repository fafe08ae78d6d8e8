#pragma once
// The cells of the collection desk's grids (the balance's three grids and the pending
// document's), and the whole lei typed in them.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QTableWidget;
class QWidget;

namespace kadrela::collections::ui {

// A grid of the desk: one row selected at a time, edited by typing, columns fitted to
// their contents, Tab leaving the grid.
QTableWidget *makeGrid(QWidget *parent, const QString &name, const QStringList &headers);

// One cell: read-only unless editable (then bold); amounts right-aligned.
void setCell(QTableWidget *grid, int row, int column, const QString &text, bool amount, bool editable = false);

// A whole number typed in a cell or field: 0 when empty, nullopt when not a whole number.
std::optional<int64_t> wholeNumber(const QString &text);

} // namespace kadrela::collections::ui
