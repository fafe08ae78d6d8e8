/*
 * Searches the households of the data folder as the cashier types. Each change of a text field or
 * combo runs refresh, which builds a SearchFilter, calls HouseholdSearch::search, keeps the result
 * in m_rows and fills the model with the same rows in the same order. The grid shows that model
 * through a sort proxy, so choose maps the view row back to the model row before taking it from
 * m_rows. prepare clears the text fields before the window is shown again.
 */
#include "collections/ui/SearchWindow.h"

#include "app/ui/Fields.h"
#include "app/ui/Grids.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

namespace kadrela::collections::ui {

namespace {

QString qs(const std::string &s) { return QString::fromStdString(s); }

// The first item of the locality combo; refresh treats index 0 as no filter, so it tests the index
// and never compares this text.
const QString Any = QStringLiteral(" * indiferent *");

} // namespace

SearchWindow::SearchWindow(std::filesystem::path dataFolder, QWidget *parent)
    : QDialog(parent), m_dataFolder(std::move(dataFolder)), m_ui(std::make_unique<app::QtInteraction>(this))
{
    setWindowTitle(QStringLiteral("Incasari"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Alegere ROL"), this);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    title->setFont(big);
    layout->addWidget(title);

    auto *fields = new QGridLayout;
    m_locality = new QComboBox(this);
    m_locality->setObjectName(QStringLiteral("Satul"));
    m_locality->addItem(Any);
    // The localities are read once, when the window is built.
    for (const auto &l : HouseholdSearch::localities(m_dataFolder))
        m_locality->addItem(qs(l));
    m_name = new app::UpperField(40, this); // typed in upper case
    m_name->setObjectName(QStringLiteral("NumeP"));
    m_cnp = new QLineEdit(this);
    m_cnp->setObjectName(QStringLiteral("CNP"));
    // The length limits are 13 characters for CNP and 9 for ROL.
    m_cnp->setMaxLength(13);
    m_rol = new QLineEdit(this);
    m_rol->setObjectName(QStringLiteral("ROL"));
    m_rol->setMaxLength(9);
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("Adresa"));
    m_form = new QComboBox(this);
    m_form->setObjectName(QStringLiteral("TIP"));
    // As with the locality, index 0 means any legal form and adds no filter.
    m_form->addItems({QStringLiteral("* indiferent *"), QStringLiteral("FIZICA"), QStringLiteral("JURIDICA")});
    const auto label = [this](const char *text, QWidget *buddy) {
        auto *l = new QLabel(QString::fromLatin1(text), this);
        l->setBuddy(buddy);
        return l;
    };
    fields->addWidget(label("&Localitate", m_locality), 0, 0);
    fields->addWidget(m_locality, 0, 1);
    fields->addWidget(label("&Nume si prenume", m_name), 0, 2);
    fields->addWidget(m_name, 0, 3);
    fields->addWidget(label("R&OL", m_rol), 0, 4);
    fields->addWidget(m_rol, 0, 5);
    fields->addWidget(label("&CNP", m_cnp), 1, 0);
    fields->addWidget(m_cnp, 1, 1);
    fields->addWidget(label("A&dresa", m_address), 1, 2);
    fields->addWidget(m_address, 1, 3);
    fields->addWidget(label("&Forma jurid.", m_form), 1, 4);
    fields->addWidget(m_form, 1, 5);
    fields->setColumnStretch(3, 2);
    layout->addLayout(fields);

    m_model = new app::RowsModel({QStringLiteral("Localitatea"), QStringLiteral("ROL"),
                                  QStringLiteral("Numele si prenumele"), QStringLiteral("CNP"),
                                  QStringLiteral("Adresa"), QStringLiteral("Forma juridica")},
                                 this);
    // The proxy sits between the model and the grid, so sorting by a column changes only the view
    // order, never m_rows.
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(m_model);
    m_grid = new app::Grid(this);
    m_grid->setObjectName(QStringLiteral("Grid"));
    m_grid->setModel(m_sorted);
    m_grid->horizontalHeader()->setStretchLastSection(false);
    // The name and address columns (2 and 4) take the spare width.
    m_grid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_grid->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
    // Ordered by name until the cashier clicks a column title.
    m_grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_grid->setSortingEnabled(true);
    layout->addWidget(m_grid, 1);

    auto *buttons = new QHBoxLayout;
    auto *take = new QPushButton(QStringLiteral("&Am ales"), this);
    take->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Renunt"), this);
    buttons->addStretch();
    buttons->addWidget(take);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(take, &QPushButton::clicked, this, &SearchWindow::choose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &SearchWindow::choose);
    // Every keystroke runs a full search.
    for (auto *f : {m_name, m_cnp, m_rol, m_address})
        connect(f, &QLineEdit::textChanged, this, &SearchWindow::refresh);
    for (auto *c : {m_locality, m_form})
        connect(c, &QComboBox::currentIndexChanged, this, &SearchWindow::refresh);
    resize(1100, 620);
    // The first search runs with empty fields, so the grid is filled before anything is typed.
    refresh();
}

SearchWindow::~SearchWindow() = default;

QTableView *SearchWindow::grid() const
{
    return m_grid;
}

void SearchWindow::prepare()
{
    // The combos keep their choice; only the four text fields are cleared.
    for (auto *f : {m_name, m_cnp, m_rol, m_address})
        f->clear();
    // clear() on a field that is already empty emits no textChanged, so refresh is called
    // explicitly to make sure a search runs.
    refresh();
    m_rol->setFocus();
}

void SearchWindow::refresh()
{
    SearchFilter f;
    // A locality is filtered only when a real one is chosen, at index above 0.
    if (m_locality->currentIndex() > 0)
        f.locality = m_locality->currentText().toStdString();
    f.name = m_name->text().toStdString();
    f.cnp = m_cnp->text().toStdString();
    f.rol = m_rol->text().toStdString();
    f.address = m_address->text().toStdString();
    if (m_form->currentIndex() > 0)
        f.form = m_form->currentText().toStdString();
    // A search that fails (the register busy, say) says why and leaves the grid empty.
    std::vector<SearchRow> found;
    // When the search fails, the grid is emptied instead of keeping older rows.
    if (!app::runOperation(*m_ui, "Incasari", [&] { found = HouseholdSearch::search(m_dataFolder, f); }))
        found.clear();
    m_rows = std::move(found);
    std::vector<QStringList> shown;
    shown.reserve(m_rows.size());
    for (const SearchRow &h : m_rows)
        shown.push_back({qs(h.satul), qs(h.rol), qs(h.numep), qs(h.cnp), qs(h.adresa), qs(h.tip)});
    m_model->setRows(std::move(shown));
    // The grid stands on its last row.
    if (!m_rows.empty())
        m_grid->selectRow(static_cast<int>(m_rows.size()) - 1);
}

void SearchWindow::choose()
{
    const int row = m_grid->currentRow();
    // An empty result or no current row is reported on the grid and the dialog stays open.
    if (m_rows.empty() || row < 0) {
        m_ui->fieldProblem("Grid", "Nu ati ales nimic!");
        return;
    }
    // The view row goes through the proxy to the model row; after sorting by ROL, view row 0 may
    // be model row 7, and m_rows[7] is taken.
    m_chosen = m_rows[static_cast<size_t>(m_sorted->mapToSource(m_sorted->index(row, 0)).row())];
    accept();
}

} // namespace kadrela::collections::ui
