/*
 * Shows the classification codes in a modal grid and lets the person add, change or delete them.
 * reload reads the codes with listCodes into m_rows and copies their texts into the RowsModel in
 * the same order, so a grid row number is also an index into m_rows. Each button handler opens
 * CodeDialog or calls the storage routine, then calls reload with the id to select. m_order picks
 * the sort order for every reload.
 */
#include "storage/ui/CodesWindow.h"

#include "app/ui/Grids.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "base/identifiers.h"
#include "engine/database.h"
#include "storage/codes.h"
#include "storage/settings_store.h"
#include "storage/ui/CodeDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::storage {

CodesWindow::CodesWindow(app::Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("CodesWindow"));
    setWindowTitle(QStringLiteral("Nomenclator Coduri clasificare bugetara"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    m_grid = new app::Grid(this);
    m_grid->setObjectName(QString::fromLatin1(kFieldCodesGrid));
    QStringList captions;
    for (const char *caption : kCodesGridCaptions)
        captions << QString::fromLatin1(caption);
    m_model = new app::RowsModel(captions, this);
    m_grid->setModel(m_model);
    // The group column takes the spare width and the two code columns fit their contents.
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_grid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    layout->addWidget(m_grid, 1);
    auto *bar = new QHBoxLayout;
    auto *escape = new QLabel(QStringLiteral("ESC - Iesire"), this);
    escape->setStyleSheet(QStringLiteral("color: #5c6f7e;"));
    bar->addWidget(escape);
    bar->addStretch(1);
    // The order of these captions fixes m_buttons[0..3], which the connects below rely on.
    for (const char *caption : {"&Adauga", "&Modifica", "&Sterge", "&Inchide"}) {
        auto *b = new QPushButton(QString::fromLatin1(caption), this);
        // Keeps any of these buttons from becoming the dialog's default button when it gets focus.
        b->setAutoDefault(false);
        b->setMinimumWidth(100);
        bar->addWidget(b);
        m_buttons << b;
    }
    layout->addLayout(bar);
    connect(m_buttons[0], &QPushButton::clicked, this, &CodesWindow::addCode);
    connect(m_buttons[1], &QPushButton::clicked, this, &CodesWindow::modifyCode);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &CodesWindow::modifyCode);
    connect(m_buttons[2], &QPushButton::clicked, this, &CodesWindow::deleteCode);
    connect(m_buttons[3], &QPushButton::clicked, this, &QDialog::accept);
    // A click on a column title orders the rows by that column, keeping the current row.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // Column 0 gives order 1 (Group), 1 gives NaturalCode and 2 gives LegalCode. KindAndGroup,
        // at index 0, is only the order before the first click.
        m_order = section + 1;
        // currentId is read before reload clears m_rows, so the same code stays selected in the
        // new order.
        reload(currentId());
    });
    reload(0);
    resize(860, 520);
}

CodesWindow::~CodesWindow() = default;

QPushButton *CodesWindow::button(const QString &caption) const
{
    for (QPushButton *b : m_buttons) {
        // Matches the caption with or without its '&', so "Adauga" and "&Adauga" find the same
        // button.
        if (b->text() == caption || b->text().remove(QLatin1Char('&')) == caption)
            return b;
    }
    return nullptr;
}

std::int64_t CodesWindow::currentId() const
{
    const int row = m_grid->currentRow();
    // currentRow is -1 when there is no current row, which gives 0.
    return row >= 0 && size_t(row) < m_rows.size() ? m_rows[size_t(row)].id : 0;
}

void CodesWindow::reload(std::int64_t selectId)
{
    // m_order indexes this table, and the clamp keeps it inside it: 5 would give LegalCode.
    static const CodeOrder orders[] = {CodeOrder::KindAndGroup, CodeOrder::Group, CodeOrder::NaturalCode, CodeOrder::LegalCode};
    app::QtInteraction ui(this);
    // Cleared first, so an operation that fails before the assignment leaves no stale rows behind.
    m_rows.clear();
    app::runOperation(ui, "Eroare", [&] {
        engine::Database db;
        m_rows = listCodes(db, m_session.dataFolder(), orders[std::clamp(m_order, 0, 3)]);
    });
    std::vector<QStringList> rows;
    int select = 0;
    for (const ClassificationCode &code : m_rows) {
        // select stays 0 when no id matches, for example after a deletion of the last code, so the
        // first row is selected.
        if (code.id == selectId)
            select = int(rows.size());
        rows.push_back({QString::fromStdString(code.group), QString::fromStdString(code.naturalCode),
                        QString::fromStdString(code.legalCode)});
    }
    m_model->setRows(std::move(rows));
    m_grid->selectRow(select);
}

void CodesWindow::addCode()
{
    const std::filesystem::path data = m_session.dataFolder();
    std::int64_t added = 0;
    CodeDialog *dialogPtr = nullptr;
    // dialogPtr is set only after construction, but the callback runs only during exec(), so its
    // messages are parented to the dialog. Returning false keeps the dialog open.
    CodeDialog dialog(QStringLiteral("Adaugare creanta"), false, [&](CodeForm &form) {
        app::QtInteraction ui(dialogPtr);
        return app::runOperation(ui, "Eroare", [&] {
            engine::Database db;
            base::IdentifierAllocator ids(settingsIniPath(data));
            const auto id = storage::addCode(ui, db, data, ids, form);
            // An empty id means the code was not stored. `added` is the id that reload then
            // selects.
            added = id ? *id : 0;
            return id.has_value();
        });
    }, this);
    dialogPtr = &dialog;
    if (dialog.exec() == QDialog::Accepted)
        reload(added);
}

void CodesWindow::modifyCode()
{
    const int row = m_grid->currentRow();
    // current stays empty when no row is selected. It is dereferenced below, so canModifyCode must
    // refuse an empty one.
    std::optional<ClassificationCode> current;
    if (row >= 0 && size_t(row) < m_rows.size())
        current = m_rows[size_t(row)];
    app::QtInteraction windowUi(this);
    if (!canModifyCode(windowUi, current))
        return;
    const std::filesystem::path data = m_session.dataFolder();
    CodeDialog *dialogPtr = nullptr;
    // true locks the group name, so only the two codes can change.
    CodeDialog dialog(QStringLiteral("Modificare creanta"), true, [&](CodeForm &form) {
        app::QtInteraction ui(dialogPtr);
        return app::runOperation(ui, "Eroare", [&] {
            engine::Database db;
            return storage::modifyCode(ui, db, data, *current, form);
        });
    }, this);
    dialogPtr = &dialog;
    // The fields are filled after construction from the selected row.
    dialog.groupField()->setText(QString::fromStdString(current->group));
    dialog.naturalField()->setText(QString::fromStdString(current->naturalCode));
    dialog.legalField()->setText(QString::fromStdString(current->legalCode));
    if (dialog.exec() == QDialog::Accepted)
        reload(current->id);
}

void CodesWindow::deleteCode()
{
    const int row = m_grid->currentRow();
    std::optional<ClassificationCode> current;
    if (row >= 0 && size_t(row) < m_rows.size())
        current = m_rows[size_t(row)];
    app::QtInteraction ui(this);
    const bool deleted = app::runOperation(ui, "Eroare", [&] {
        engine::Database db;
        return storage::deleteCode(ui, db, m_session.dataFolder(), current);
    });
    if (!deleted)
        return;
    // Selects the row after the deleted one, else the one before, else nothing. m_rows still holds
    // the old list here: deleting row 2 of 5 selects the old row 3.
    const std::int64_t next = size_t(row + 1) < m_rows.size() ? m_rows[size_t(row + 1)].id
                              : row > 0                       ? m_rows[size_t(row - 1)].id
                                                              : 0;
    reload(next);
}

} // namespace kadrela::storage
