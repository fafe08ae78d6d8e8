/*
 * Runs the cash register book for one day. It offers a date and collector filter, the day's
 * operations in a grid, the opening, in, out and carried totals with a reconciliation line,
 * buttons to add, modify and remove operations, and buttons that write lists to spreadsheet files
 * and open them. refresh is the single path that reads the day through cashBookDay and repaints
 * the grid and labels; the date field, the collector combo and each accepted edit lead back to it.
 * Writes go through the CashBook made in the constructor. Buttons and labels are found by caption
 * or object name, so the captions in connect and setEnabledFor must match those given to
 * addButton.
 */
#include "collections/ui/CashBookWindow.h"

#include "app/ui/Fields.h"
#include "app/ui/Grids.h"
#include "app/ui/Hints.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "collections/ui/CashBookFields.h"
#include "collections/ui/CashOperationDialog.h"
#include "collections/ui/PeriodDialog.h"
#include "base/files.h"
#include "reports/cash_desk_lists.h"
#include "storage/progress_scope.h"
#include "storage/startup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::collections::ui {

namespace {

QString qs(const std::string &s) { return QString::fromStdString(s); }
QString n(int64_t v) { return QString::number(v); }
// The first combo item, index 0, which chosenCollector reads as no collector filter.
const QString Anybody = QStringLiteral(" * indiferent *");

// caption is both the button text and the list title. stem names the output file and selects the
// writer in centralizer. offersTransfers is handed to PeriodDialog.
struct Summary {
    const char *caption;
    const char *stem;
    bool offersTransfers;
};
// The "Lista plati" entry gets its button in the lower button row, not in the group box. It is
// still wired by the loop over Summaries, because button() finds it by caption.
constexpr Summary Summaries[] = {
    {"Incasari - Denumire Cont", "Bord", false},   {"Chitante - Numar Cont", "CentrZ", true},
    {"Chitante - Incasator", "ListaC", false},     {"Conturi - Incasatori total", "BordCen", false},
    {"Conturi - Totaluri", "CenTot", true},        {"Incasari Ramasite", "IncRam", false},
    {"Lista plati", "ListPlat", false},
};

// Writes one list into a new file of the application folder and opens it.
void writeAndOpen(app::QtInteraction &ui, const app::Session &session, const std::string &title, const char *stem,
                  const std::function<reports::ListTotals(const reports::ListContext &, const std::filesystem::path &)> &write)
{
    // All the work runs inside runOperation, so the runtime_error thrown below ends the operation
    // before any file is opened.
    app::runOperation(ui, title, [&] {
        // An empty path is taken to mean that no new file name could be made in the application
        // folder.
        const auto file = base::workingName(session.applicationFolder, stem, ".xls");
        if (file.empty())
            throw std::runtime_error("Nu pot crea fisierul listei " + std::string(stem) + " in "
                                     + session.applicationFolder.string() + "!");
        // A write that throws leaves no partial file behind. The rethrow lets runOperation still
        // see the failure.
        try {
            // The progress scope covers only the writing and ends before the file is opened.
            const storage::ProgressScope progress(ui, "Pregatesc centralizatorul ...");
            write({session.dataFolder(), session.applicationFolder, &ui}, file);
        } catch (...) {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
            throw;
        }
        ui.openWithAssociatedProgram(file);
    });
}

} // namespace

CashBookWindow::CashBookWindow(app::Session &session, QWidget *parent)
    : QDialog(parent), m_session(session), m_ui(std::make_unique<app::QtInteraction>(this))
{
    // The CashBook object gets the user's name and grade and the same interaction object the
    // window uses.
    m_cashBook = std::make_unique<CashBook>(session.dataFolder(), session.user.name, session.user.grade, *m_ui);
    setWindowTitle(QStringLiteral("Registrul de casa"));
    auto *layout = new QVBoxLayout(this);

    auto *head = new QGridLayout;
    m_day = dateField(this, "Data0", base::Date::today());
    auto *dayLabel = new QLabel(QStringLiteral("Din &data"), this);
    dayLabel->setBuddy(m_day);
    m_collector = new QComboBox(this);
    m_collector->setObjectName(QStringLiteral("Casier"));
    m_collector->addItem(Anybody);
    std::vector<std::string> collectors;
    // m_opened records whether the collector list loaded. When it did not, the constructor never
    // calls refresh and the grid stays empty.
    m_opened = app::runOperation(*m_ui, "Registru de Casa", [&] { collectors = cashBookCollectors(session.dataFolder()); });
    for (const auto &c : collectors)
        m_collector->addItem(qs(c));
    auto *collectorLabel = new QLabel(QStringLiteral("&Operator"), this);
    collectorLabel->setBuddy(m_collector);
    head->addWidget(dayLabel, 0, 0);
    head->addWidget(m_day, 0, 1);
    head->addWidget(collectorLabel, 0, 2);
    head->addWidget(m_collector, 0, 3);
    head->setColumnStretch(4, 1);
    // Makes a bold value label and stores it in m_labels, so that refresh can find it by object
    // name through label().
    const auto label = [&](const char *name, int row, int col) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        head->addWidget(l, row, col);
        m_labels << l;
        return l;
    };
    head->addWidget(new QLabel(QStringLiteral("SOLD PRECEDENT"), this), 1, 0);
    label("Label1", 1, 1);
    head->addWidget(new QLabel(QStringLiteral("Total incasat"), this), 1, 2);
    label("Label7", 1, 3);
    head->addWidget(new QLabel(QStringLiteral("Total platit"), this), 2, 2);
    label("Label9", 2, 3);
    head->addWidget(new QLabel(QStringLiteral("SOLD DE RAPORTAT"), this), 2, 0);
    label("Label3", 2, 1);
    layout->addLayout(head);

    m_rows = new app::RowsModel({QStringLiteral("Document justificativ"), QStringLiteral("Platit"),
                                 QStringLiteral("Incasat"), QStringLiteral("Operator")},
                                this);
    m_rows->setNumberColumns({1, 2});
    m_grid = new app::Grid(this);
    m_grid->setObjectName(QStringLiteral("RegCasa"));
    m_grid->setModel(m_rows);
    layout->addWidget(m_grid, 1);
    auto *check = new QLabel(this);
    check->setObjectName(QStringLiteral("Verificare"));
    check->setWordWrap(true);
    // The reconciliation label also goes into m_labels so refresh can find it by its name.
    m_labels << check;
    layout->addWidget(check);

    auto *buttons = new QGridLayout;
    // Each button gets its caption as both object name and text. button() searches by text, so the
    // caption is the only key.
    const auto addButton = [&](QGridLayout *into, const QString &caption, int row, int col) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(caption);
        b->setAutoDefault(false);
        into->addWidget(b, row, col);
        m_buttons << b;
        return b;
    };
    addButton(buttons, QStringLiteral("Adauga incasare/plata"), 0, 0);
    addButton(buttons, QStringLiteral("Modifica incasare/plata"), 0, 1);
    addButton(buttons, QStringLiteral("Sterge incasare/plata"), 0, 2);
    addButton(buttons, QStringLiteral("Listeaza Registru de casa"), 1, 0);
    addButton(buttons, QStringLiteral("Lista plati"), 1, 1);
    addButton(buttons, QStringLiteral("Inchide"), 1, 2);
    layout->addLayout(buttons);
    auto *group = new QGroupBox(QStringLiteral("  Centralizatoare  "), this);
    auto *summaries = new QGridLayout(group);
    int k = 0;
    // k counts only the buttons added, so the six summary buttons fill two rows of three: k 0..5
    // gives rows 0 and 1, columns 0 to 2.
    for (const auto &s : Summaries) {
        if (QLatin1String(s.caption) == QLatin1String("Lista plati"))
            continue;
        addButton(summaries, QString::fromLatin1(s.caption), k / 3, k % 3);
        ++k;
    }
    layout->addWidget(group);

    // Rights come from the user's grade. The text explains why a button is disabled.
    app::setEnabledFor(button(QString::fromLatin1(ModifyCashOperationButton)),
                       mayModifyCashOperations(session.user.grade),
                       QStringLiteral("Doar administratorul si operatorul de rol modifica operatiunile."));
    app::setEnabledFor(button(QString::fromLatin1(RemoveCashOperationButton)),
                       mayRemoveCashOperations(session.user.grade),
                       QStringLiteral("Doar administratorul si operatorul de rol sterg operatiunile."));
    // Under the administration lock the book is read and listed only.
    if (session.settings.adminLocked())
        for (const char *writes : {"Adauga incasare/plata", "Modifica incasare/plata", "Sterge incasare/plata"})
            app::setEnabledFor(button(QString::fromLatin1(writes)), false, app::lockedByAdministration());

    connect(button(QStringLiteral("Adauga incasare/plata")), &QPushButton::clicked, this, &CashBookWindow::addOperation);
    connect(button(QStringLiteral("Modifica incasare/plata")), &QPushButton::clicked, this,
            &CashBookWindow::modifyOperation);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &CashBookWindow::modifyOperation);
    connect(button(QStringLiteral("Sterge incasare/plata")), &QPushButton::clicked, this, &CashBookWindow::deleteOperation);
    connect(button(QStringLiteral("Listeaza Registru de casa")), &QPushButton::clicked, this, &CashBookWindow::printBook);
    connect(button(QStringLiteral("Inchide")), &QPushButton::clicked, this, &QDialog::reject);
    // Every entry of Summaries, "Lista plati" included, opens its list through centralizer with
    // its own caption.
    for (const auto &s : Summaries) {
        const QString caption = QString::fromLatin1(s.caption);
        connect(button(caption), &QPushButton::clicked, this, [this, caption] { centralizer(caption); });
    }
    // Finishing the date edit or changing the collector reloads the day.
    connect(m_day, &QLineEdit::editingFinished, this, &CashBookWindow::refresh);
    connect(m_collector, &QComboBox::currentIndexChanged, this, &CashBookWindow::refresh);
    resize(900, 640);
    if (m_opened)
        refresh();
}

CashBookWindow::~CashBookWindow() = default;

// Linear search by object name that returns nullptr when nothing matches. refresh dereferences the
// result directly, so every name it uses must be one created in the constructor.
QLabel *CashBookWindow::label(const QString &name) const
{
    for (auto *l : m_labels)
        if (l->objectName() == name)
            return l;
    return nullptr;
}

QPushButton *CashBookWindow::button(const QString &caption) const
{
    for (auto *b : m_buttons)
        if (b->text() == caption)
            return b;
    return nullptr;
}

// Enter anywhere else keeps the dialog's usual handling.
void CashBookWindow::keyPressEvent(QKeyEvent *event)
{
    // Enter on the grid adds an operation.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_grid->hasFocus()) {
        addOperation();
        return;
    }
    QDialog::keyPressEvent(event);
}

std::optional<std::string> CashBookWindow::chosenCollector() const
{
    // Index 0 (the "indiferent" entry) and -1 (an empty combo) both mean no collector filter.
    if (m_collector->currentIndex() <= 0)
        return std::nullopt;
    return m_collector->currentText().toStdString();
}

std::optional<CashBookLine> CashBookWindow::selectedLine() const
{
    // Grid rows are built from m_book.lines in the same order, so the grid row indexes that vector
    // directly.
    const int row = m_grid->currentRow();
    if (row < 0 || row >= static_cast<int>(m_book.lines.size()))
        return std::nullopt;
    return m_book.lines[static_cast<size_t>(row)];
}

void CashBookWindow::refresh()
{
    // A change that arrives while the filter runs is applied once it ends, with the latest values.
    if (m_filtering) {
        m_filterAgain = true;
        return;
    }
    m_filtering = true;
    // m_filterAgain is cleared at the top of each pass, so any number of changes that arrive
    // during one pass cost a single extra pass. An invalid date breaks out of the loop, and
    // m_filtering is still reset below.
    do {
        m_filterAgain = false;
        const auto day = base::Date::parse(m_day->text().toStdString());
        if (!day) {
            m_ui->fieldProblem("Data0", "Data incorecta!");
            break;
        }
        const auto collector = chosenCollector();
        // Taken before m_book is replaced, because selectedLine reads the old m_book.
        const auto keep = selectedLine();
        // If cashBookDay throws, the assignment does not happen and the grid is rebuilt from the
        // earlier m_book.
        app::runOperation(*m_ui, "Registru de Casa", [&] { m_book = cashBookDay(m_session.dataFolder(), *day, collector); });
        std::vector<QStringList> rows;
        int row = 0;
        for (size_t i = 0; i < m_book.lines.size(); ++i) {
            const auto &l = m_book.lines[i];
            rows.push_back({qs(l.docjus), n(l.platit), n(l.incasat), qs(l.incanume)});
            // The selection is kept only for a manual line with the same idrc; otherwise row 0 is
            // selected.
            if (keep && keep->idrc == l.idrc && keep->manual())
                row = static_cast<int>(i);
        }
        m_rows->setRows(std::move(rows));
        m_grid->selectRow(row);
        label(QStringLiteral("Label1"))->setText(QStringLiteral("Sold precedent : ") + n(m_book.broughtForward));
        label(QStringLiteral("Label7"))->setText(n(m_book.totalIn));
        label(QStringLiteral("Label9"))->setText(n(m_book.totalOut));
        label(QStringLiteral("Label3"))->setText(QStringLiteral("De reportat : ") + n(m_book.carried));
        QLabel *check = label(QStringLiteral("Verificare"));
        check->setText(qs(reconciliationText(m_book)));
        // Red and bold when the book does not reconcile, the default style otherwise.
        check->setStyleSheet(m_book.reconciled() ? QString() : QStringLiteral("color: #c00000; font-weight: bold;"));
    } while (m_filterAgain);
    m_filtering = false;
}

void CashBookWindow::addOperation()
{
    // Checked here as well as by disabling the button, because Enter on the grid calls this
    // directly.
    if (m_session.settings.adminLocked())
        return;
    std::vector<std::string> texts;
    app::runOperation(*m_ui, "Registru de Casa", [&] { texts = cashBookTexts(m_session.dataFolder()); });
    CashOperation initial;
    initial.date = base::Date::today();
    CashOperationDialog dialog(
        QStringLiteral("Adaugare Operatiune"), texts, initial,
        [this](const CashOperation &op) {
            bool done = false;
            // Returns to the dialog whether add stored the operation (its result holds a value).
            app::runOperation(*m_ui, "Adaugare Operatiune", [&] { done = m_cashBook->add(op).has_value(); });
            return done;
        },
        this);
    if (dialog.exec() == QDialog::Accepted)
        refresh();
}

void CashBookWindow::modifyOperation()
{
    // Also reached by a double-click on the grid, so the lock is checked here.
    if (m_session.settings.adminLocked())
        return;
    const auto line = selectedLine();
    bool allowed = false;
    app::runOperation(*m_ui, "Registru de Casa", [&] {
        // With no selection, checkModify receives nullopt. line is dereferenced below only after
        // checkModify returned true.
        allowed = m_cashBook->checkModify(line ? std::optional<int64_t>(line->idrc) : std::nullopt);
    });
    if (!allowed)
        return;
    std::vector<std::string> texts;
    app::runOperation(*m_ui, "Registru de Casa", [&] { texts = cashBookTexts(m_session.dataFolder()); });
    CashOperation initial;
    initial.docjus = line->docjus;
    // A line with nothing collected is edited as a payment and takes its amount from platit. For
    // example, platit 150 and incasat 0 give a payment of 150.
    initial.payment = line->incasat <= 0;
    initial.amount = initial.payment ? line->platit : line->incasat;
    // The date in the field is used when it parses; otherwise the line's own date is used.
    initial.date = base::Date::parse(m_day->text().toStdString()).value_or(line->date);
    // idrc is copied, so the save callback does not depend on the grid selection while the dialog
    // is open.
    const int64_t idrc = line->idrc;
    CashOperationDialog dialog(
        QStringLiteral("Modificare Operatiune"), texts, initial,
        [this, idrc](const CashOperation &op) {
            bool done = false;
            app::runOperation(*m_ui, "Modificare Operatiune", [&] { done = m_cashBook->modify(idrc, op); });
            return done;
        },
        this);
    if (dialog.exec() == QDialog::Accepted)
        refresh();
}

void CashBookWindow::deleteOperation()
{
    if (m_session.settings.adminLocked())
        return;
    const auto line = selectedLine();
    bool done = false;
    app::runOperation(*m_ui, "Stergere Operatiune", [&] {
        // With no selection, remove receives nullopt. The book is reloaded only when remove
        // reports success.
        done = m_cashBook->remove(line ? std::optional<int64_t>(line->idrc) : std::nullopt);
    });
    if (done)
        refresh();
}

void CashBookWindow::printBook()
{
    // Same date check as refresh, because the field may hold an unparsed edit.
    const auto day = base::Date::parse(m_day->text().toStdString());
    if (!day) {
        m_ui->fieldProblem("Data0", "Data incorecta!");
        return;
    }
    const auto collector = chosenCollector();
    writeAndOpen(*m_ui, m_session, "Listeaza Registru de casa", "RegCasa",
                 [&](const reports::ListContext &c, const std::filesystem::path &file) {
                     return reports::cashBookSheet(c, *day, collector, file);
                 });
}

void CashBookWindow::centralizer(const QString &caption)
{
    // Unknown captions return without asking for a period.
    const Summary *summary = nullptr;
    for (const auto &s : Summaries)
        if (caption == QLatin1String(s.caption))
            summary = &s;
    if (!summary)
        return;
    PeriodDialog period(summary->offersTransfers, this);
    if (period.exec() != QDialog::Accepted)
        return;
    // Carries the user's name and grade and the collector filter. collectorTotals, accountTotals
    // and arrearsCollected receive no scope.
    const reports::CollectorScope scope{m_session.user.name, m_session.user.grade, chosenCollector()};
    const auto from = period.from(), to = period.to();
    const bool transfers = period.withTransfers();
    // Copied to std::string so the comparisons below compare text, not const char* addresses.
    const std::string which = summary->stem;
    writeAndOpen(*m_ui, m_session, summary->caption, summary->stem,
                 [&](const reports::ListContext &c, const std::filesystem::path &file) {
                     if (which == "Bord")
                         return reports::claimSummary(c, from, to, scope, file);
                     if (which == "CentrZ")
                         return reports::accountSummary(c, from, to, scope, transfers, file);
                     if (which == "ListaC")
                         return reports::receiptList(c, from, to, scope, file);
                     if (which == "BordCen")
                         return reports::collectorTotals(c, from, to, file);
                     if (which == "CenTot")
                         return reports::accountTotals(c, from, to, transfers, file);
                     if (which == "IncRam")
                         return reports::arrearsCollected(c, from, to, file);
                     // "ListPlat", and any stem not matched above, writes the payments list.
                     return reports::paymentsList(c, from, to, scope, file);
                 });
}

// ---------------------------------------------------------------------------------------

void runCompensationSummary(QWidget *parent, app::Session &session)
{
    // Stands alone, with its own interaction object on parent. It offers no transfers option and
    // no collector filter, and it writes under the same "Bord" stem as the claim summary.
    app::QtInteraction ui(parent);
    PeriodDialog period(false, parent);
    if (period.exec() != QDialog::Accepted)
        return;
    const reports::CollectorScope scope{session.user.name, session.user.grade, std::nullopt};
    const auto from = period.from(), to = period.to();
    writeAndOpen(ui, session, "Centralizator compensari", "Bord",
                 [&](const reports::ListContext &c, const std::filesystem::path &file) {
                     return reports::compensationSummary(c, from, to, scope, file);
                 });
}

} // namespace kadrela::collections::ui
