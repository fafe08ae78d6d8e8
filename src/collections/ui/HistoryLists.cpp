/*
 * Builds the pieces the history windows share: a titled, boxed grid over a rows model, the grid
 * rows of a document's lines, and a bare list with a close button. Every widget is parented to the
 * dialog or to its box, so Qt frees them together with the dialog.
 */
#include "collections/ui/HistoryLists.h"

#include "app/ui/Grids.h"

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::collections::ui {

namespace {

QString n(int64_t v) { return QString::number(v); }

} // namespace

app::Grid *addGrid(QDialog *owner, QVBoxLayout *layout, const QString &title, const QString &name,
                   app::RowsModel *model, int stretch)
{
    // The box is owned by owner, and the grid inside it is owned by the box.
    auto *box = new QGroupBox(title, owner);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(4, 4, 4, 4);
    auto *grid = new app::Grid(box);
    grid->setObjectName(name);
    grid->setModel(model);
    l->addWidget(grid);
    // stretch sets how this box shares extra height with its siblings: boxes added with 3 and 2
    // split it three to two.
    layout->addWidget(box, stretch);
    return grid;
}

std::vector<QStringList> historyLineRows(const std::vector<HistoryLine> &lines)
{
    std::vector<QStringList> rows;
    for (const auto &l : lines)
        rows.push_back({QString::fromStdString(l.grupa), n(l.restanta), n(l.majorest), n(l.depozit), n(l.curent), n(l.major), n(l.reducere),
                        n(l.total)});
    return rows;
}

void layOutReadOnlyList(QDialog *dialog, app::RowsModel *rows, const QString &gridName)
{
    // The layout installs itself on dialog, so this must be the dialog's only top-level layout.
    auto *layout = new QVBoxLayout(dialog);
    auto *grid = new app::Grid(dialog);
    grid->setObjectName(gridName);
    grid->setModel(rows);
    layout->addWidget(grid, 1);
    auto *buttons = new QHBoxLayout;
    auto *close = new QPushButton(QStringLiteral("Inchide"), dialog);
    close->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // "Inchide" rejects the dialog, so exec() returns Rejected, as it does for Escape.
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
}

} // namespace kadrela::collections::ui
