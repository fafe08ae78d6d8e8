/*
 * Shows borderou entries in a grid that can be sorted by column, and returns the entry the person
 * picks. The constructor builds the grid and its model, then fills it through showRows. sortBy
 * reorders the dialog's own vector of entries and refills the grid, so grid row i always stands
 * for m_entries[i]. choose reads the current row, stores that entry in m_chosen and accepts the
 * dialog. The double click, Enter and "Am ales" all lead to choose, and callers read chosen()
 * after exec.
 */
#include "reports/ui/BorderouChoiceWindow.h"

#include "app/ui/FieldBalloon.h"
#include "app/ui/Fields.h"
#include "app/ui/Grids.h"
#include "reports/cash_desk_lists.h"
#include "reports/ui/SelectionHeading.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace kadrela::reports::ui {

namespace {

QString qs(const std::string &s) { return QString::fromStdString(s); }

// Enter on the grid takes the selected row.
class EnterChooses : public QObject {
public:
    // The filter is parented, so Qt deletes it along with the dialog; the callback is moved in and
    // kept for every key press.
    EnterChooses(QObject *parent, std::function<void()> choose) : QObject(parent), m_choose(std::move(choose)) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Both the main Return key and the keypad Enter choose; returning true consumes the
            // key so the grid does not also handle it.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_choose();
                return true;
            }
        }
        // Every other event goes on to the default handling.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_choose;
};

} // namespace

BorderouChoiceWindow::BorderouChoiceWindow(std::vector<BorderouEntry> entries, QWidget *parent)
    : QDialog(parent)
    , m_entries(std::move(entries))
{
    setObjectName(QStringLiteral("BordSelect"));
    setWindowTitle(QStringLiteral("Borderouri"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading(QStringLiteral("Alegeti Borderoul dorit"), this));
    m_grid = new app::Grid(this);
    m_grid->setObjectName(QStringLiteral("BordGrid"));
    m_model = new app::RowsModel({QStringLiteral("TIP"), QStringLiteral("Nr."), QStringLiteral("Din data"), QStringLiteral("Valoare")}, this);
    m_model->setNumberColumns({1, 3});
    m_grid->setModel(m_model);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    // Sorting is done on m_entries by sortBy rather than by the view, so the row index that choose
    // reads keeps matching m_entries.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) { sortBy(column); });
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] { choose(); });
    m_grid->installEventFilter(new EnterChooses(this, [this] { choose(); }));
    layout->addWidget(m_grid);
    auto *ok = new QPushButton(QStringLiteral("Am ales"), this);
    ok->setObjectName(QStringLiteral("AmAles"));
    auto *cancel = new QPushButton(QStringLiteral("Renunt"), this);
    connect(ok, &QPushButton::clicked, this, [this] { choose(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(app::dialogButtonRow({ok, cancel}));
    resize(460, 420);
    // Fills the grid and selects the first row, so Enter or "Am ales" works without a click first.
    showRows();
}

void BorderouChoiceWindow::sortBy(int column)
{
    // A second click on the same column reverses the direction, and a new column starts ascending:
    // "Nr." twice gives ascending then descending, and "TIP" after that is ascending again.
    m_ascending = column == m_sortColumn ? !m_ascending : true;
    m_sortColumn = column;
    // Only one element of the tuple varies for each column and the others stay constant, so
    // comparing tuples compares just that field. An entry without a number counts as -1 and comes
    // before every numbered one in ascending order. Any column above 2 sorts by the total.
    auto key = [column](const BorderouEntry &e) {
        switch (column) {
        case 0: return std::make_tuple(std::string(borderouKindCode(e.kind)), int64_t{0}, 0);
        case 1: return std::make_tuple(std::string(), e.nr.value_or(-1), 0);
        case 2: return std::make_tuple(std::string(), int64_t{0}, static_cast<int>(e.date.dayNumber()));
        default: return std::make_tuple(std::string(), e.total, 0);
        }
    };
    // The stable sort keeps entries that tie on the key in their previous order, so sorting by
    // date after sorting by type keeps the type order among entries with the same date.
    std::stable_sort(m_entries.begin(), m_entries.end(), [&](const BorderouEntry &a, const BorderouEntry &b) {
        return m_ascending ? key(a) < key(b) : key(b) < key(a);
    });
    showRows();
}

void BorderouChoiceWindow::showRows()
{
    std::vector<QStringList> rows;
    for (const auto &e : m_entries)
        rows.push_back({qs(std::string(borderouKindCode(e.kind))), qs(borderouNumberText(e.nr)), qs(e.date.toString()),
                        QString::number(e.total)});
    m_model->setRows(std::move(rows));
    if (!m_entries.empty())
        m_grid->selectRow(0);
}

void BorderouChoiceWindow::choose()
{
    // A negative row means no row is current; when there are no entries or no current row, a
    // balloon on the grid says so and the dialog stays open.
    const int row = m_grid->currentRow();
    if (m_entries.empty() || row < 0) {
        app::FieldBalloon::ShowFieldProblem(QStringLiteral("Nu aveti ce alege!"), m_grid);
        return;
    }
    // The entry is copied into m_chosen, so it stays readable after the dialog ends; accept makes
    // exec return Accepted.
    m_chosen = m_entries[static_cast<size_t>(row)];
    accept();
}

} // namespace kadrela::reports::ui
