/*
 * Holds the selection dialogs of the borderou lists together, each built from the local helpers
 * for the bold heading, date conversion and date fields. BorderouChoiceWindow shows entries in a
 * sortable grid and stores the one picked. BorderouPeriodWindow asks for a period that checkPeriod
 * has to approve. FineGroupWindow picks a group from a combo box together with a "Doar cu sold"
 * flag. Each dialog ends with Accepted only after its own check passes, and callers read the
 * result through the getters after exec.
 */
#include "reports/ui/BorderouWindows.h"

#include "app/ui/FieldBalloon.h"
#include "app/ui/Fields.h"
#include "app/ui/Grids.h"
#include "app/ui/QtInteraction.h"
#include "reports/cash_desk_lists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kadrela::reports::ui {

namespace {

QString qs(const std::string &s) { return QString::fromStdString(s); }

// The heading is bold, centred and two points larger than the label's default font, so a 9-point
// default becomes 11.
QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QDate toQDate(base::Date d) { return QDate(d.year(), d.month(), d.day()); }
// When fromYmd rejects the date, today is used, so from() and to() never come back empty.
base::Date fromQDate(const QDate &d) { return base::Date::fromYmd(d.year(), d.month(), d.day()).value_or(base::Date::today()); }

QDateEdit *dateField(const char *name, QWidget *parent)
{
    // The field starts at today, is shown as day.month.year and opens a calendar popup.
    auto *field = new QDateEdit(toQDate(base::Date::today()), parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    field->setCalendarPopup(true);
    return field;
}

// Enter on the grid takes the selected row.
class EnterChooses : public QObject {
public:
    // The filter is owned by its parent, and the callback runs on each Enter press on the watched
    // widget.
    EnterChooses(QObject *parent, std::function<void()> choose) : QObject(parent), m_choose(std::move(choose)) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Return and keypad Enter both take the current row; the key is consumed so the grid
            // does not also act on it.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_choose();
                return true;
            }
        }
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
    // Sorting reorders m_entries itself rather than using the view's sorting, so grid row indexes
    // stay aligned with m_entries for choose.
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
    // The first fill also selects row 0 when there are entries.
    showRows();
}

void BorderouChoiceWindow::sortBy(int column)
{
    // Clicking the same column again flips the direction, and a different column restarts
    // ascending.
    m_ascending = column == m_sortColumn ? !m_ascending : true;
    m_sortColumn = column;
    // Each key is a tuple with one meaningful element and constants elsewhere, so tuple comparison
    // orders by that field only. A missing number sorts as -1, ahead of every numbered entry in
    // ascending order. Column 3 and any other value fall to the total.
    auto key = [column](const BorderouEntry &e) {
        switch (column) {
        case 0: return std::make_tuple(std::string(borderouKindCode(e.kind)), int64_t{0}, 0);
        case 1: return std::make_tuple(std::string(), e.nr.value_or(-1), 0);
        case 2: return std::make_tuple(std::string(), int64_t{0}, static_cast<int>(e.date.dayNumber()));
        default: return std::make_tuple(std::string(), e.total, 0);
        }
    };
    // The stable sort leaves tied entries in their prior order, so an earlier sort still decides
    // the order within equal keys.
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
    // The rows are rebuilt in the current order of m_entries, which keeps row i matching entry i.
    m_model->setRows(std::move(rows));
    if (!m_entries.empty())
        m_grid->selectRow(0);
}

void BorderouChoiceWindow::choose()
{
    const int row = m_grid->currentRow();
    // With no entries or no current row, the balloon points at the grid and nothing is accepted.
    if (m_entries.empty() || row < 0) {
        app::FieldBalloon::ShowFieldProblem(QStringLiteral("Nu aveti ce alege!"), m_grid);
        return;
    }
    // The copy in m_chosen outlives the dialog's entry list for callers reading chosen().
    m_chosen = m_entries[static_cast<size_t>(row)];
    accept();
}

BorderouPeriodWindow::BorderouPeriodWindow(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Alegeti perioada"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading(QStringLiteral("Alegeti perioada"), this));
    auto *form = new QFormLayout;
    m_from = dateField("Data0", this);
    m_to = dateField("Data1", this);
    form->addRow(QStringLiteral("Incepand cu data"), m_from);
    form->addRow(QStringLiteral("terminand cu data"), m_to);
    layout->addLayout(form);
    auto *ok = new QPushButton(QStringLiteral("Am ales"), this);
    ok->setObjectName(QStringLiteral("AmAles"));
    auto *cancel = new QPushButton(QStringLiteral("Renunt"), this);
    connect(ok, &QPushButton::clicked, this, [this] {
        app::QtInteraction ui(this);
        // checkPeriod reports the problem through ui; a false result keeps the dialog open.
        if (!checkPeriod(ui, from(), to()))
            return;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(app::dialogButtonRow({ok, cancel}));
    app::installEnterNavigation(this, {m_from, m_to}, ok);
}

base::Date BorderouPeriodWindow::from() const { return fromQDate(m_from->date()); }
base::Date BorderouPeriodWindow::to() const { return fromQDate(m_to->date()); }

FineGroupWindow::FineGroupWindow(const std::vector<std::string> &groups, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SelGrupa"));
    setWindowTitle(QStringLiteral("Lista Amenzi / Taxe"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading(QStringLiteral("Alegeti grupa"), this));
    // A combo box selects the first item added to it, so the first group becomes current; the
    // index stays -1 only when groups is empty.
    m_group = new QComboBox(this);
    m_group->setObjectName(QStringLiteral("Grupa"));
    for (const auto &g : groups)
        m_group->addItem(qs(g));
    layout->addWidget(m_group);
    m_withBalance = new QCheckBox(QStringLiteral("Doar cu sold"), this);
    m_withBalance->setObjectName(QStringLiteral("DoarCuSold"));
    layout->addWidget(m_withBalance);
    auto *ok = new QPushButton(QStringLiteral("Raporteaza"), this);
    ok->setObjectName(QStringLiteral("Raporteaza"));
    auto *cancel = new QPushButton(QStringLiteral("Renunt"), this);
    connect(ok, &QPushButton::clicked, this, [this] {
        // This happens only when no groups were given; the balloon then points at the combo box
        // and the dialog stays open.
        if (m_group->currentIndex() < 0) {
            app::FieldBalloon::ShowFieldProblem(QStringLiteral("Alegeti grupa!"), m_group);
            return;
        }
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(app::dialogButtonRow({ok, cancel}));
    app::installEnterNavigation(this, {m_group, m_withBalance}, ok);
}

// group() returns the shown text, which is empty when no group is current.
std::string FineGroupWindow::group() const { return m_group->currentText().toStdString(); }
bool FineGroupWindow::onlyWithBalance() const { return m_withBalance->isChecked(); }

} // namespace kadrela::reports::ui
