/*
 * Lists every summons issued in a sortable grid and acts on the selected one. columns() is the
 * only place where captions, the fields read from the result set, and the kind of each cell are
 * defined. reload fills both the model and m_ids, which holds the IDSOM of each row in the same
 * order. selected() maps the current grid row back to its summons through m_ids. Print, confirm
 * and cancel act on that id and reload afterwards, keeping the same summons selected. The export
 * button writes the rows the grid shows to a spreadsheet.
 */
#include "documents/ui/SummonsRegisterWindow.h"

#include "app/ui/Fields.h"
#include "app/ui/Grids.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "documents/summons.h"
#include "documents/ui/DocumentWidgets.h"
#include "documents/ui/GridExport.h"
#include "documents/ui/SummonsCancelWindow.h"
#include "documents/ui/SummonsConfirmWindow.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kadrela::documents::ui {

namespace {

// Chooses how a field is read from the result set and shown: as text, as a rounded number or as a
// date.
enum class Kind { Text, Number, Date };

struct Column {
    // The part before the line break labels a group of columns, such as "Titulat"; an empty first
    // part, as in "\nAdresa", leaves the column without a group.
    QString caption; // the band over the column, then its own caption
    const char *field;
    Kind kind;
};

// The order of these entries decides the grid columns; confirm and cancel read the cells by
// position (0 name, 1 ROL, 4 number, 5 date, 7 reason), so that order must be kept.
const std::vector<Column> &columns()
{
    static const std::vector<Column> all = {
        {QStringLiteral("Titulat\nNume si prenume"), "NUMEP", Kind::Text},
        {QStringLiteral("Titulat\nROL"), "ROL", Kind::Text},
        {QStringLiteral("Titulat\nCNP"), "CNP", Kind::Text},
        {QStringLiteral("Titulat\nLocalitatea"), "SATUL", Kind::Text},
        {QStringLiteral("Somatie - Titlu\nNr."), "NR", Kind::Number},
        {QStringLiteral("Somatie - Titlu\nDin data"), "DINDATA", Kind::Date},
        {QStringLiteral("Somatie - Titlu\nAnulat"), "ANULAT", Kind::Text},
        {QStringLiteral("Somatie - Titlu\nMotivul anularii"), "OBS", Kind::Text},
        {QStringLiteral("Somatie - Titlu\nSuma"), "SUMA", Kind::Number},
        {QStringLiteral("Confirmare\nData"), "DATACONF", Kind::Date},
        {QStringLiteral("Confirmare\nMod de confirmare"), "TIPCONF", Kind::Text},
        {QStringLiteral("\nAdresa"), "ADRESA", Kind::Text},
        {QStringLiteral("\nTip P/J"), "TIP", Kind::Text},
    };
    return all;
}

int64_t whole(const engine::ResultSet &rs, const char *field)
{
    // Numeric fields are rounded to the nearest whole value, so 12.5 becomes 13.
    return static_cast<int64_t>(std::llround(rs.number(field)));
}

// A day number as a date, or " - " for the empty ones (99 or less).
QString dayText(int64_t day)
{
    // Day numbers of 99 or less, including 0, stand for a missing date and are shown as " - ".
    if (day <= 99)
        return QStringLiteral(" - ");
    return qs(base::Date::fromDayNumber(static_cast<int32_t>(day)).toString());
}

QString who(const QString &name, const QString &rol) { return name + QStringLiteral("   ROL ") + rol; }

} // namespace

SummonsRegisterWindow::SummonsRegisterWindow(app::Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("SomTitList"));
    setWindowTitle(QStringLiteral("Somatii si Titluri"));
    setModal(true);
    resize(1200, 560);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(headingLabel(QStringLiteral("Centralizator Somatii si Titluri executorii eliberate"), this));

    QStringList captions;
    for (const auto &c : columns())
        captions << c.caption;
    m_model = new app::RowsModel(captions, this);
    std::vector<int> numbers;
    // Only NR and SUMA, at positions 4 and 8, are of the Number kind.
    for (size_t i = 0; i < columns().size(); ++i)
        if (columns()[i].kind == Kind::Number)
            numbers.push_back(static_cast<int>(i));
    m_model->setNumberColumns(numbers);
    m_grid = new app::Grid(this);
    m_grid->setObjectName(QStringLiteral("SomGrid"));
    m_grid->setModel(m_model);
    // Clicks on a header section are passed to sortByColumn.
    m_grid->horizontalHeader()->setSectionsClickable(true);
    layout->addWidget(m_grid, 1);

    m_print = new QPushButton(QStringLiteral("Listeaza"), this);
    m_confirm = new QPushButton(QStringLiteral("Confirmare"), this);
    m_cancel = new QPushButton(QStringLiteral("Anuleaza"), this);
    m_export = new QPushButton(QStringLiteral("Export in Excel"), this);
    auto *close = new QPushButton(QStringLiteral("Inchide"), this);
    layout->addLayout(app::dialogButtonRow({m_print, m_confirm, m_cancel, m_export, close}));
    connect(m_print, &QPushButton::clicked, this, &SummonsRegisterWindow::print);
    connect(m_confirm, &QPushButton::clicked, this, &SummonsRegisterWindow::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &SummonsRegisterWindow::cancel);
    connect(m_export, &QPushButton::clicked, this, &SummonsRegisterWindow::exportGrid);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] { print(); });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &SummonsRegisterWindow::sortByColumn);
    // The first load has no summons to keep, so the first row is selected.
    reload(std::nullopt);
}

std::optional<int64_t> SummonsRegisterWindow::selected() const
{
    const int row = m_grid->currentRow();
    // A grid with no current row, or a row past the loaded ids, returns no selection.
    if (row < 0 || row >= static_cast<int>(m_ids.size()))
        return std::nullopt;
    return m_ids[size_t(row)];
}

void SummonsRegisterWindow::selectSummons(int64_t idsom)
{
    // Every row with this id is selected in turn, so when an id is repeated the last matching row
    // ends up selected.
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] == idsom)
            m_grid->selectRow(static_cast<int>(i));
}

void SummonsRegisterWindow::reload(std::optional<int64_t> idsom)
{
    app::QtInteraction ui(this);
    app::runOperation(ui, windowTitle().toStdString(), [&] {
        // The listing is ordered by m_orderBy; when it is empty, the first ordering is used.
        engine::ResultSet rs = listSummonses(m_session.dataFolder(), m_orderBy);
        std::vector<QStringList> rows;
        // m_ids is cleared here and refilled together with rows, so that row r of the model always
        // belongs to m_ids[r].
        m_ids.clear();
        // isEmpty is checked before eof, so an empty result adds no rows.
        for (rs.first(); !rs.isEmpty() && !rs.eof(); rs.next()) {
            QStringList row;
            for (const auto &c : columns()) {
                if (c.kind == Kind::Date)
                    row << dayText(whole(rs, c.field));
                else if (c.kind == Kind::Number)
                    row << QString::number(whole(rs, c.field));
                else
                    row << qs(rs.text(c.field));
            }
            rows.push_back(row);
            m_ids.push_back(whole(rs, "IDSOM"));
        }
        m_model->setRows(std::move(rows));
        m_grid->fitColumns();
        // The summons passed in is selected again after the reload; when none is passed, the first
        // row is selected if there is one.
        if (idsom)
            selectSummons(*idsom);
        else if (!m_ids.empty())
            m_grid->selectRow(0);
    });
}

void SummonsRegisterWindow::sortByColumn(int column)
{
    // With one row or none, ordering would change nothing; an index outside the columns is
    // ignored.
    if (m_ids.size() <= 1 || column < 0 || column >= static_cast<int>(columns().size()))
        return;
    m_orderBy = columns()[size_t(column)].field;
    // The current summons is read before the reload so that the same summons stays selected after
    // the new ordering.
    reload(selected());
}

void SummonsRegisterWindow::print()
{
    app::QtInteraction ui(this);
    const auto id = selected();
    // With no summons selected, nothing is printed and no message is shown.
    if (!id)
        return;
    app::runOperation(ui, "Listare Somatie - Titlu", [&] {
        printSummons(ui, m_session.dataFolder(), m_session.applicationFolder, m_session.settings, m_session.user.name,
                     *id);
    });
}

void SummonsRegisterWindow::confirm()
{
    app::QtInteraction ui(this);
    const auto id = selected();
    if (!id) {
        // The headless check gives the message of an empty register.
        confirmSummons(ui, m_session.dataFolder(), std::nullopt, base::Date::today(), "POSTA");
        return;
    }
    const QStringList &row = m_model->row(m_grid->currentRow());
    // The issue date is parsed back from the text shown in "Din data"; when it is " - " or cannot
    // be parsed, today's date is used instead.
    const auto issued = base::Date::parse(row[5].toStdString());
    SummonsConfirmWindow dialog(m_session.dataFolder(), *id, who(row[0], row[1]) + QStringLiteral("   Somatia nr. ")
                                                             + row[4] + QStringLiteral(" / ") + row[5],
                                issued.value_or(base::Date::today()), this);
    // The register is reloaded only after a confirmation is saved, and it stays on the same
    // summons.
    if (dialog.exec() == QDialog::Accepted)
        reload(id);
}

void SummonsRegisterWindow::cancel()
{
    app::QtInteraction ui(this);
    const auto id = selected();
    if (!id) {
        // As in confirm, cancelSummons gives the message for an empty register when no summons is
        // selected.
        cancelSummons(ui, m_session.dataFolder(), std::nullopt, "");
        return;
    }
    const QStringList &row = m_model->row(m_grid->currentRow());
    SummonsCancelWindow dialog(m_session.dataFolder(), *id,
                               who(row[0], row[1]) + QStringLiteral("   Somatia nr. ") + row[4] + QStringLiteral(" / ")
                                   + row[5],
                               row[7], this);
    if (dialog.exec() == QDialog::Accepted)
        reload(id);
}

void SummonsRegisterWindow::exportGrid()
{
    app::QtInteraction ui(this);
    app::runOperation(ui, "Export in Excel", [&] {
        std::vector<GridColumn> captions;
        for (const auto &c : columns())
            captions.push_back({c.caption.section(QLatin1Char('\n'), -1).toStdString(), c.kind == Kind::Number,
                                c.kind == Kind::Text ? 20.0 : 11.0});
        std::vector<std::vector<std::string>> rows;
        // The cells are exported as the grid shows them, so dates are already formatted and
        // missing dates appear as " - ".
        for (int r = 0; r < m_model->rowCount(); ++r) {
            std::vector<std::string> row;
            for (const auto &cell : m_model->row(r))
                row.push_back(cell.toStdString());
            rows.push_back(std::move(row));
        }
        // The path is stored before the file is opened, so lastExport() gives the new file even if
        // opening it fails.
        m_lastExport = ui::exportGrid(m_session.applicationFolder, "Somatii", captions, rows);
        ui.openWithAssociatedProgram(m_lastExport);
    });
}

} // namespace kadrela::documents::ui
