/*
 * Modal window with four loaders and a roll filter. "Baza Datorii" and "Baza Solduri" open a table
 * through VerificationTables and show its rows in the editable upper grid. The two "Dubluri"
 * buttons run a duplicates query and show the result set in the lower grid. Every load goes
 * through runHeld, which disables the buttons and grids and sets m_busy while the work runs in the
 * background. The roll field filters the rows already loaded by their ROL key, and done() closes
 * the tables but refuses to close while a load is running.
 */
#include "app/ui/VerificationWindow.h"

#include "app/ui/BackgroundOperation.h"
#include "app/ui/Fields.h"
#include "app/ui/Grids.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/ScreenFit.h"
#include "app/ui/Session.h"
#include "engine/database.h"
#include "storage/duplicates.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <optional>

namespace kadrela::app {

VerificationWindow::VerificationWindow(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_tables(std::make_unique<storage::VerificationTables>(session.dataFolder()))
{
    setObjectName(QStringLiteral("Verificari"));
    setWindowTitle(QStringLiteral("Verificari"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);

    auto *bar = new QHBoxLayout;
    // The loaders are appended in this order, so m_buttons[0..3] below match these captions;
    // "Inchide" is appended last, as index 4.
    for (const char *caption : {"Baza Datorii", "Baza Solduri", "Dubluri Datorii", "Dubluri Solduri"}) {
        auto *b = new QPushButton(QString::fromLatin1(caption), this);
        // Not an auto-default button, so Enter in the dialog does not press it.
        b->setAutoDefault(false);
        bar->addWidget(b);
        m_buttons << b;
    }
    bar->addSpacing(16);
    auto *rollLabel = new QLabel(QStringLiteral("ROL"), this);
    m_roll = new QLineEdit(this);
    m_roll->setObjectName(QStringLiteral("ROL"));
    // Room for about 14 digits in the current font.
    m_roll->setMaximumWidth(m_roll->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 14);
    rollLabel->setBuddy(m_roll);
    bar->addWidget(rollLabel);
    bar->addWidget(m_roll);
    bar->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Inchide"), this);
    close->setAutoDefault(false);
    bar->addWidget(close);
    m_buttons << close;
    layout->addLayout(bar);

    m_explanation = new QLabel(this);
    m_explanation->setObjectName(QStringLiteral("Explicatie"));
    QFont bold = m_explanation->font();
    bold.setBold(true);
    m_explanation->setFont(bold);
    layout->addWidget(m_explanation);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    m_upper = new Grid(splitter);
    m_tableModel = new TableModel(this);
    // Rows are keyed by the ROL field, the key that setKeyFilter below filters on.
    m_tableModel->setKeyField("ROL");
    m_upper->setModel(m_tableModel);
    m_upper->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Cells are edited in place, started by a double click, the edit key or any typed key.
    m_upper->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
    m_lower = new Grid(splitter);
    m_duplicatesModel = new ResultSetModel(this);
    m_lower->setModel(m_duplicatesModel);
    // The upper grid takes three quarters of the splitter's extra height, the duplicates grid one
    // quarter.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    auto *status = new QLabel(QStringLiteral("ESC - Iesire; Delete - stergere"), this);
    status->setStyleSheet(QStringLiteral("color: #5c6f7e;"));
    layout->addWidget(status);

    connect(m_buttons[0], &QPushButton::clicked, this, [this] { showTable(true); });
    connect(m_buttons[1], &QPushButton::clicked, this, [this] { showTable(false); });
    connect(m_buttons[2], &QPushButton::clicked, this, [this] { showDuplicates(true); });
    connect(m_buttons[3], &QPushButton::clicked, this, [this] { showDuplicates(false); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // The roll filter works over the rows loaded, not by reading the table again.
    connect(m_roll, &QLineEdit::textChanged, this, [this](const QString &text) {
        // A cell still open in an editor is stored before the filter changes which rows are shown.
        m_upper->commitPendingEdit();
        m_tableModel->setKeyFilter(text);
    });
    // Enter in the roll field moves on to the grid.
    installEnterNavigation(this, {m_roll, m_upper}, nullptr);
    fitWithinScreen(this, QSize(1000, 680));
}

VerificationWindow::~VerificationWindow() = default;

QPushButton *VerificationWindow::button(const QString &caption) const
{
    // Looks the button up by its caption; nullptr when no button in m_buttons carries that text.
    for (QPushButton *b : m_buttons) {
        if (b->text() == caption)
            return b;
    }
    return nullptr;
}

QString VerificationWindow::explanation() const
{
    return m_explanation->text();
}

bool VerificationWindow::runHeld(const std::function<void()> &work)
{
    // A large table takes a while to read: the window keeps repainting meanwhile, with its
    // buttons and grids held until the work is done.
    QtInteraction ui(this);
    m_busy = true;
    for (QPushButton *b : m_buttons)
        b->setEnabled(false);
    m_upper->setEnabled(false);
    m_lower->setEnabled(false);
    // The result of runOperation, titled "Eroare", is what runHeld returns; the Interaction passed
    // by runInBackground is ignored and work takes no arguments.
    const bool ok = runOperation(ui, "Eroare", [&] { runInBackground(ui, [&](storage::Interaction &) { work(); }); });
    // Controls are enabled again whether or not the work succeeded; the roll field is never among
    // the disabled ones.
    for (QPushButton *b : m_buttons)
        b->setEnabled(true);
    m_upper->setEnabled(true);
    m_lower->setEnabled(true);
    m_busy = false;
    return ok;
}

void VerificationWindow::showTable(bool debts)
{
    // A cell still being typed in is stored before the table changes.
    m_upper->commitPendingEdit();
    // The model is detached from the table before the table is replaced, so the grid shows nothing
    // while the table is reopened.
    m_tableModel->reload(nullptr);
    TableModel::Rows rows;
    if (!runHeld([&] {
            debts ? m_tables->showDebts() : m_tables->showBalances();
            // Reading the rows is part of the held work too, keyed by ROL like the model.
            rows = TableModel::readRows(m_tables->table(), "ROL");
        }))
        return;
    m_explanation->setText(QString::fromStdString(m_tables->explanation()));
    m_tableModel->reload(&m_tables->table(), std::move(rows));
}

void VerificationWindow::showDuplicates(bool debts)
{
    // Old results are cleared first, so a failed query leaves the lower grid empty.
    m_duplicatesModel->clear();
    // An optional because the ResultSet is only filled inside the lambda; it is dereferenced only
    // after runHeld reports success.
    std::optional<engine::ResultSet> found;
    const std::filesystem::path data = m_session.dataFolder();
    engine::Database db;
    if (!runHeld([&] { found = debts ? storage::duplicateDebtsQuery(db, data) : storage::duplicateBalancesQuery(db, data); }))
        return;
    m_duplicatesModel->setResultSet(*found);
}

void VerificationWindow::done(int r)
{
    // While runHeld is working, a close request such as Esc is dropped and the dialog stays open.
    if (m_busy)
        return; // closing waits until the table is read
    QtInteraction ui(this);
    // Its result is not checked: the dialog closes even when closing the tables fails.
    runOperation(ui, "Eroare", [&] { m_tables->close(); });
    // Detached after the tables close, so the model no longer points at the closed table.
    m_tableModel->reload(nullptr);
    QDialog::done(r);
}

} // namespace kadrela::app
