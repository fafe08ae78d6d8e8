/*
 * Windows that browse stored receipts and one household's details. ReceiptHistoryWindow lists the
 * documents with the selected one's lines below; it sends cancel, renumber, reprint and remove to
 * ReceiptHistory and reloads after each change, and RenumberDialog edits a document's date, series
 * and number. CancelledReceiptsWindow shows a list read beforehand by openCancelledReceipts,
 * sortable by column and printable as a summary. DebitDetailsWindow and VehicleDetailsListWindow
 * are read-only lists, each filled once in its constructor.
 */
#include "collections/ui/HistoryWindows.h"

#include "app/ui/Fields.h"
#include "app/ui/Grids.h"
#include "app/ui/Hints.h"
#include "app/ui/Operation.h"
#include "app/ui/PrintPreview.h"
#include "app/ui/QtInteraction.h"
#include "collections/debit_details.h"
#include "collections/print/cancelled_summary_painter.h"
#include "collections/ui/DeskPrinting.h"
#include "register/vehicle_details.h"
#include "storage/startup.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kadrela::collections::ui {

namespace {

QString qs(const std::string &s) { return QString::fromStdString(s); }
QString n(int64_t v) { return QString::number(v); }

// Puts a grid over model inside a group box titled title, and adds the box to layout with the
// given stretch.
app::Grid *addGrid(QDialog *owner, QVBoxLayout *layout, const QString &title, const QString &name,
                   app::RowsModel *model, int stretch)
{
    auto *box = new QGroupBox(title, owner);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(4, 4, 4, 4);
    auto *grid = new app::Grid(box);
    grid->setObjectName(name);
    grid->setModel(model);
    l->addWidget(grid);
    layout->addWidget(box, stretch);
    return grid;
}

// The cells follow the line models' header order, from group through total.
std::vector<QStringList> historyLineRows(const std::vector<HistoryLine> &lines)
{
    std::vector<QStringList> rows;
    for (const auto &l : lines)
        rows.push_back({qs(l.grupa), n(l.restanta), n(l.majorest), n(l.depozit), n(l.curent), n(l.major), n(l.reducere),
                        n(l.total)});
    return rows;
}

// A read-only list: the grid over the rows and an "Inchide" button under it.
void layOutReadOnlyList(QDialog *dialog, app::RowsModel *rows, const QString &gridName)
{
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
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
}

} // namespace

// ---------------------------------------------------------------------------------------

ReceiptHistoryWindow::ReceiptHistoryWindow(app::Session &session, std::optional<int64_t> idgos, const QString &title,
                                           QWidget *parent)
    : QDialog(parent), m_session(session), m_idgos(idgos), m_ui(std::make_unique<app::QtInteraction>(this))
{
    // The history carries the session user's name and grade; mayRenumber and mayRemove are asked
    // of it below.
    m_history = std::make_unique<ReceiptHistory>(session.dataFolder(), HistoryUser{session.user.name, session.user.grade},
                                                 *m_ui);
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    m_documentRows = new app::RowsModel({QStringLiteral("Document justificativ"), QStringLiteral("Suma"),
                                         QStringLiteral("Platitor"), QStringLiteral("Casier")},
                                        this);
    // Only Suma, column 1, is numeric.
    m_documentRows->setNumberColumns({1});
    m_lineRows = new app::RowsModel({QStringLiteral("Grupa"), QStringLiteral("Rest."), QStringLiteral("Penal. rest."),
                                     QStringLiteral("Avans"), QStringLiteral("Curent"), QStringLiteral("Penalit."),
                                     QStringLiteral("Reducere"), QStringLiteral("Suma")},
                                    this);
    m_lineRows->setNumberColumns({1, 2, 3, 4, 5, 6, 7});
    // The documents grid gets three parts of the extra height and the lines grid two.
    m_documents = addGrid(this, layout, QStringLiteral("  Chitante taiate"), QStringLiteral("Chitante"), m_documentRows, 3);
    m_lines = addGrid(this, layout, QStringLiteral("  Continut chitanta"), QStringLiteral("Continut"), m_lineRows, 2);

    auto *buttons = new QHBoxLayout;
    // Each caption is also the object name, and button() finds buttons by their text, so renaming
    // a caption here means changing every button() call that uses it.
    for (const char *caption : {"Modifica", "Listeaza", "Anuleaza", "Sterge chitanta", "Inchide"}) {
        auto *b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(caption));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        m_buttons << b;
    }
    // The stretch inserted at index 0 pushes all buttons to the right.
    buttons->insertStretch(0);
    layout->addLayout(buttons);
    // When the user may not renumber, "Modifica" is disabled with its own hint. Under the lock
    // below, it is set again with the lock's hint.
    if (!m_history->mayRenumber())
        app::setEnabledFor(button(QStringLiteral("Modifica")), false,
                           QStringLiteral("Casierul nu poate modifica seria si numarul documentelor."));
    // Under the administration lock the history is read and reprinted only.
    if (session.settings.adminLocked())
        for (const char *writes : {"Modifica", "Anuleaza", "Sterge chitanta"})
            app::setEnabledFor(button(QString::fromLatin1(writes)), false, app::lockedByAdministration());

    connect(button(QStringLiteral("Inchide")), &QPushButton::clicked, this, &QDialog::reject);
    connect(button(QStringLiteral("Anuleaza")), &QPushButton::clicked, this, &ReceiptHistoryWindow::cancelSelected);
    connect(button(QStringLiteral("Modifica")), &QPushButton::clicked, this, &ReceiptHistoryWindow::renumberSelected);
    connect(button(QStringLiteral("Listeaza")), &QPushButton::clicked, this, &ReceiptHistoryWindow::reprintSelected);
    connect(button(QStringLiteral("Sterge chitanta")), &QPushButton::clicked, this, &ReceiptHistoryWindow::deleteSelected);
    // Moving the current row, by keyboard or mouse, refreshes the lines below.
    connect(m_documents->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showLines(); });
    resize(900, 600);
    // The window opens on the last document.
    reload(std::nullopt, true);
}

ReceiptHistoryWindow::~ReceiptHistoryWindow() = default;

// Returns nullptr for an unknown caption; the calls here pass only captions made in the
// constructor.
QPushButton *ReceiptHistoryWindow::button(const QString &caption) const
{
    for (auto *b : m_buttons)
        if (b->text() == caption)
            return b;
    return nullptr;
}

// The lines are refreshed here even when the row number does not change, as after a reload,
// because currentRowChanged would not fire then.
void ReceiptHistoryWindow::selectDocument(int row)
{
    m_documents->selectRow(row);
    showLines();
}

void ReceiptHistoryWindow::reload(std::optional<int64_t> keep, bool last)
{
    // A failed read leaves m_list as it was, and the grid is rebuilt from it.
    app::runOperation(*m_ui, "Istoric chitante", [&] { m_list = documentHistory(m_session.dataFolder(), m_idgos); });
    std::vector<QStringList> rows;
    for (const auto &d : m_list)
        rows.push_back({qs(d.docjus), n(d.suma), qs(d.platnume), qs(d.incanume)});
    m_documentRows->setRows(std::move(rows));
    // The row starts at the last document when last is set and at the first otherwise; a keep id
    // found in the list wins. With three documents and last set, the row starts at 2; with an
    // empty list it is -1.
    int row = last ? static_cast<int>(m_list.size()) - 1 : 0;
    if (keep)
        for (size_t i = 0; i < m_list.size(); ++i)
            if (m_list[i].idchit == *keep)
                row = static_cast<int>(i);
    selectDocument(row);
}

std::optional<HistoryDocument> ReceiptHistoryWindow::selected() const
{
    const int row = m_documents->currentRow();
    // Guards against a missing or stale current row, such as -1 when nothing is selected.
    if (row < 0 || row >= static_cast<int>(m_list.size()))
        return std::nullopt;
    return m_list[static_cast<size_t>(row)];
}

void ReceiptHistoryWindow::showLines()
{
    const auto doc = selected();
    std::vector<HistoryLine> lines;
    if (doc)
        app::runOperation(*m_ui, "Istoric chitante", [&] { lines = documentLines(m_session.dataFolder(), doc->idchit); });
    m_lineRows->setRows(historyLineRows(lines));
    // "Sterge chitanta" is the administrator's, and only for a cancelled document.
    button(QStringLiteral("Sterge chitanta"))->setVisible(m_history->mayRemove(doc));
}

void ReceiptHistoryWindow::cancelSelected()
{
    // The lock is checked here as well, not only through the disabled button.
    if (m_session.settings.adminLocked())
        return;
    const auto doc = selected();
    bool done = false;
    // -1 is passed when no document is selected.
    app::runOperation(*m_ui, "Anulare chitanta", [&] { done = m_history->cancel(doc ? doc->idchit : -1); });
    if (!done)
        return;
    m_changed = true;
    // The list is read again and the cancelled document stays selected, so its new state shows.
    reload(doc->idchit);
}

void ReceiptHistoryWindow::renumberSelected()
{
    if (m_session.settings.adminLocked())
        return;
    const auto doc = selected();
    std::optional<HistoryDocument> checked;
    // checkRenumber yields the document to edit, or nothing when renumbering is refused; the
    // dialog opens only in the first case.
    app::runOperation(*m_ui, "Modificare chitanta", [&] { checked = m_history->checkRenumber(doc ? doc->idchit : -1); });
    if (!checked)
        return;
    RenumberDialog dialog(*m_history, *checked, this);
    // Only a saved change reloads the list, reselecting the same document.
    if (dialog.exec() == QDialog::Accepted)
        reload(checked->idchit);
}

void ReceiptHistoryWindow::reprintSelected()
{
    const auto doc = selected();
    // The callback tells reprint whether the receipt went out; printReceiptContent gives nullopt
    // only after a failure it has already shown.
    app::runOperation(*m_ui, "Listare chitanta", [&] {
        m_history->reprint(doc ? doc->idchit : -1, TownHall::load(m_session.dataFolder()),
                           [this](const ReceiptContent &receipt) {
                               return printReceiptContent(this, m_session, *m_ui, receipt).has_value();
                           });
    });
}

void ReceiptHistoryWindow::deleteSelected()
{
    if (m_session.settings.adminLocked())
        return;
    const auto doc = selected();
    // Unlike cancel and renumber, which pass -1, removing with nothing selected does nothing.
    if (!doc)
        return;
    bool done = false;
    app::runOperation(*m_ui, "Stergere Chitanta anulata", [&] { done = m_history->remove(doc->idchit); });
    if (done)
        reload(std::nullopt, true);
}

// ---------------------------------------------------------------------------------------

RenumberDialog::RenumberDialog(ReceiptHistory &history, const HistoryDocument &document, QWidget *parent)
    : QDialog(parent), m_history(history), m_idchit(document.idchit), m_ui(std::make_unique<app::QtInteraction>(this))
{
    setWindowTitle(QStringLiteral("Modificare"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QGridLayout;
    // Each field sits on its row with a label whose "&" mnemonic moves focus to it; the object
    // name is what field() and fieldProblem use.
    const auto field = [&](int row, const QString &caption, const char *name, const QString &value) {
        auto *e = new QLineEdit(value, this);
        e->setObjectName(QString::fromLatin1(name));
        auto *label = new QLabel(caption, this);
        label->setBuddy(e);
        form->addWidget(label, row, 0);
        form->addWidget(e, row, 1);
        return e;
    };
    m_date = field(0, QStringLiteral("Din &data de"), "DinData", qs(document.datai));
    // The mask takes only digits, in groups of two, two and four separated by dots; Date::parse
    // still checks that the date itself is valid.
    m_date->setInputMask(QStringLiteral("99.99.9999"));
    m_series = field(1, QStringLiteral("&Seria"), "Seria", qs(document.seria));
    m_series->setMaxLength(10);
    m_number = field(2, QStringLiteral("&Numarul"), "Numar", n(document.nr));
    m_number->setMaxLength(10);
    // The number is limited to the non-negative 32-bit range.
    m_number->setValidator(new QIntValidator(0, 2147483647, m_number));
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    auto *save = new QPushButton(QStringLiteral("Modifica"), this);
    auto *close = new QPushButton(QStringLiteral("Inchide"), this);
    save->setAutoDefault(false);
    close->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &RenumberDialog::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    app::installEnterNavigation(this, {m_date, m_series, m_number}, save);
    // Focus starts on the number with its text selected, so typing replaces it.
    m_number->setFocus();
    m_number->selectAll();
}

RenumberDialog::~RenumberDialog() = default;

QLineEdit *RenumberDialog::field(const QString &name) const
{
    for (auto *e : {m_date, m_series, m_number})
        if (e->objectName() == name)
            return e;
    return nullptr;
}

void RenumberDialog::save()
{
    // A date that does not parse is reported on the DinData field, and nothing is saved.
    const auto date = base::Date::parse(m_date->text().toStdString());
    if (!date) {
        m_ui->fieldProblem("DinData", "Data incorecta!");
        return;
    }
    bool ok = false;
    // An empty or unparsable number becomes 0 and is passed on to renumber as such.
    const qlonglong number = m_number->text().trimmed().toLongLong(&ok);
    bool done = false;
    app::runOperation(*m_ui, "Modificare chitanta", [&] {
        done = m_history.renumber(m_idchit, *date, m_series->text().trimmed().toStdString(), ok ? number : 0);
    });
    // When renumber refuses, the dialog stays open for another try.
    if (done)
        accept();
}

// ---------------------------------------------------------------------------------------

CancelledReceiptsWindow::CancelledReceiptsWindow(app::Session &session, std::vector<CancelledDocument> documents,
                                                 QWidget *parent)
    : QDialog(parent), m_session(session), m_ui(std::make_unique<app::QtInteraction>(this)), m_list(std::move(documents))
{
    setWindowTitle(QStringLiteral("Chitante anulate"));
    auto *layout = new QVBoxLayout(this);
    m_documentRows = new app::RowsModel({QStringLiteral("Document justificativ"), QStringLiteral("Localitatea"),
                                         QStringLiteral("ROL"), QStringLiteral("Suma"), QStringLiteral("Titular"),
                                         QStringLiteral("Casier")},
                                        this);
    // Suma, column 3, is the only numeric column.
    m_documentRows->setNumberColumns({3});
    m_lineRows = new app::RowsModel({QStringLiteral("Grupa"), QStringLiteral("Rest."), QStringLiteral("Majorari"),
                                     QStringLiteral("Avans"), QStringLiteral("Curent"), QStringLiteral("Majorari"),
                                     QStringLiteral("Reducere"), QStringLiteral("Suma")},
                                    this);
    m_lineRows->setNumberColumns({1, 2, 3, 4, 5, 6, 7});
    m_documents = addGrid(this, layout, QStringLiteral("  Chitante anulate"), QStringLiteral("ChitanteAnulate"),
                          m_documentRows, 3);
    m_lines = addGrid(this, layout, QStringLiteral("  Continut chitanta"), QStringLiteral("Continut"), m_lineRows, 2);
    // Header clicks reorder m_list through sortBy rather than through the view's own sorting.
    m_documents->horizontalHeader()->setSectionsClickable(true);
    connect(m_documents->horizontalHeader(), &QHeaderView::sectionClicked, this, &CancelledReceiptsWindow::sortBy);
    connect(m_documents->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { showLines(); });

    auto *buttons = new QHBoxLayout;
    auto *print = new QPushButton(QStringLiteral("&Listeaza"), this);
    auto *close = new QPushButton(QStringLiteral("&Inchide"), this);
    print->setAutoDefault(false);
    close->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(print);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(print, &QPushButton::clicked, this, &CancelledReceiptsWindow::printSummary);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(980, 600);
    // The window opens on the first document.
    fill(std::nullopt);
}

CancelledReceiptsWindow::~CancelledReceiptsWindow() = default;

// Rebuilds the grid from m_list in its current order and selects the row of keep, or row 0 when
// keep is absent or not found.
void CancelledReceiptsWindow::fill(std::optional<int64_t> keep)
{
    std::vector<QStringList> rows;
    int row = 0;
    for (size_t i = 0; i < m_list.size(); ++i) {
        const auto &d = m_list[i];
        rows.push_back({qs(d.docjus), qs(d.satul), qs(d.rol), n(d.suma), qs(d.numep), qs(d.incanume)});
        if (keep && d.idchit == *keep)
            row = static_cast<int>(i);
    }
    m_documentRows->setRows(std::move(rows));
    m_documents->selectRow(row);
    showLines();
}

void CancelledReceiptsWindow::showLines()
{
    const int row = m_documents->currentRow();
    std::vector<HistoryLine> lines;
    // Guards against a missing or stale current row before indexing m_list.
    if (row >= 0 && row < static_cast<int>(m_list.size()))
        app::runOperation(*m_ui, "Chitante anulate", [&] {
            lines = cancelledLines(m_session.dataFolder(), m_list[static_cast<size_t>(row)].idchit);
        });
    m_lineRows->setRows(historyLineRows(lines));
}

void CancelledReceiptsWindow::sortBy(int column)
{
    // The current document's id is kept, so the selection follows it to its new place after
    // sorting.
    const int row = m_documents->currentRow();
    std::optional<int64_t> keep;
    if (row >= 0 && row < static_cast<int>(m_list.size()))
        keep = m_list[static_cast<size_t>(row)].idchit;
    // Columns 0 and above 5 sort by document text. Text columns pair their string with 0, while
    // Suma pairs an empty string with the amount, so 50 sorts before 120 as numbers rather than as
    // text.
    const auto key = [column](const CancelledDocument &d) -> std::pair<std::string, int64_t> {
        switch (column) {
        case 1:
            return {d.satul, 0};
        case 2:
            return {d.rol, 0};
        case 3:
            return {std::string(), d.suma};
        case 4:
            return {d.numep, 0};
        case 5:
            return {d.incanume, 0};
        default:
            return {d.docjus, 0};
        }
    };
    // stable_sort keeps the previous order among equal keys, so clicking Localitatea after Casier
    // leaves each locality's documents in cashier order. Sorting is always ascending.
    std::stable_sort(m_list.begin(), m_list.end(),
                     [&](const CancelledDocument &a, const CancelledDocument &b) { return key(a) < key(b); });
    fill(keep);
}

void CancelledReceiptsWindow::printSummary()
{
    // An empty list is refused with a message on the documents grid.
    if (m_list.empty()) {
        m_ui->fieldProblem("ChitanteAnulate", "Nu aveti ce lista!");
        return;
    }
    // The town hall's name is read once, before the preview opens.
    const std::string townHall = TownHall::load(m_session.dataFolder()).name;
    app::showPrintPreview(this, QStringLiteral("CENTRALIZATOR CHITANTE ANULATE"), [&](QPrinter &printer) {
        // A painting error is reported through runOperation inside the preview callback.
        app::runOperation(*m_ui, "Chitante anulate", [&] { print::paintCancelledSummary(printer, townHall, m_list); });
    });
}

void openCancelledReceipts(QWidget *parent, app::Session &session)
{
    app::QtInteraction ui(parent);
    std::vector<CancelledDocument> list;
    // A failed read opens no window, and an empty list gets a message instead of an empty window.
    if (!app::runOperation(ui, "Chitante anulate", [&] { list = cancelledDocuments(session.dataFolder()); }))
        return;
    if (list.empty()) {
        ui.information("Chitante anulate", "Nu exista chitante anulate!");
        return;
    }
    CancelledReceiptsWindow window(session, std::move(list), parent);
    window.exec();
}

// ---------------------------------------------------------------------------------------

DebitDetailsWindow::DebitDetailsWindow(app::Session &session, int64_t idgos, const QString &numep, QWidget *parent)
    : QDialog(parent)
{
    const QString title = numep + QStringLiteral(" - detalii debite");
    setWindowTitle(title);
    m_rows = new app::RowsModel({QStringLiteral("Din data"), QStringLiteral("Grupa"), QStringLiteral("Denumirea"),
                                 QStringLiteral("Nr."), QStringLiteral("Explicatii"), QStringLiteral("U.M."),
                                 QStringLiteral("Cant."), QStringLiteral("Ramas."), QStringLiteral("Curent")},
                                this);
    // Nr., Cant., Ramas. and Curent, counted from zero, are the numeric columns.
    m_rows->setNumberColumns({3, 6, 7, 8});
    layOutReadOnlyList(this, m_rows, QStringLiteral("Detalii"));
    resize(1000, 520);

    // Messages go to the caller's window when one is given, because this dialog is not shown yet.
    app::QtInteraction ui(parent ? parent : this);
    std::vector<DebitDetail> details;
    m_opened = app::runOperation(ui, title.toStdString(), [&] {
        details = debitDetails(session.dataFolder(), idgos, storage::FiscalYear);
    });
    std::vector<QStringList> rows;
    // Cant. shows no decimals when it is whole and four otherwise, so 2.0 gives "2" and 2.5 gives
    // "2.5000".
    for (const auto &d : details)
        rows.push_back({qs(d.dindata.toString()), qs(d.grupa), qs(d.denum), n(d.nr), qs(d.docjus), qs(d.um),
                        QString::number(d.cant, 'f', d.cant == static_cast<int64_t>(d.cant) ? 0 : 4), n(d.restini),
                        n(d.suma2)});
    m_rows->setRows(std::move(rows));
}

DebitDetailsWindow::~DebitDetailsWindow() = default;

// ---------------------------------------------------------------------------------------

VehicleDetailsListWindow::VehicleDetailsListWindow(app::Session &session, int64_t idgos, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Detalii Auto"));
    QStringList captions;
    // The headings come from the register's read-only column list, read as Latin-1, so this grid
    // has the same columns in the same order.
    for (const auto &c : reg::readOnlyListColumns())
        captions << QString::fromLatin1(c.heading.data(), static_cast<qsizetype>(c.heading.size()));
    m_rows = new app::RowsModel(captions, this);
    layOutReadOnlyList(this, m_rows, QStringLiteral("AutoDet"));
    resize(900, 400);

    app::QtInteraction ui(parent ? parent : this);
    std::vector<QStringList> rows;
    // If the read fails part-way, the rows gathered so far still go to the grid, and m_opened is
    // false.
    m_opened = app::runOperation(ui, "Detalii Auto", [&] {
        // The list the register's vehicle page shows, restricted to the household.
        reg::VehicleDetails details(session.dataFolder(), ui);
        details.showHousehold(idgos);
        engine::ResultSet &rs = details.list();
        // Each record gives one row, with its cells in readOnlyListColumns order, so every value
        // lines up under its heading.
        for (rs.first(); !rs.eof(); rs.next()) {
            QStringList row;
            for (const auto &c : reg::readOnlyListColumns())
                row << qs(rs.text(c.field));
            rows.push_back(std::move(row));
        }
    });
    m_rows->setRows(std::move(rows));
}

VehicleDetailsListWindow::~VehicleDetailsListWindow() = default;

} // namespace kadrela::collections::ui
