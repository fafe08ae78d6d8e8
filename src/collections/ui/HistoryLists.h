#pragma once
// The layout pieces the history windows share: a titled grid, the rows of a document's lines,
// and a read-only list with its "Inchide" button.

#include <QStringList>
#include <QString>

#include <vector>

#ifndef Q_MOC_RUN
#include "collections/receipt_history.h"
#endif

class QDialog;
class QVBoxLayout;

namespace kadrela::app {
class Grid;
class RowsModel;
} // namespace kadrela::app

namespace kadrela::collections::ui {

// A grid over model in a group box titled title, added to layout with the given stretch.
app::Grid *addGrid(QDialog *owner, QVBoxLayout *layout, const QString &title, const QString &name,
                   app::RowsModel *model, int stretch);

// The grid rows of a document's lines: group, arrears, their penalties, advance, current,
// penalties, reduction, total.
std::vector<QStringList> historyLineRows(const std::vector<HistoryLine> &lines);

// A read-only list: the grid over the rows and an "Inchide" button under it.
void layOutReadOnlyList(QDialog *dialog, app::RowsModel *rows, const QString &gridName);

} // namespace kadrela::collections::ui
