/*
 * Runs the household register window: a navigation list on the left chooses what a stack on the
 * right shows, where stack index 0 is the identification page, 1 to 11 are the patrimony pages and
 * 12 is the page of the year's taxes, fines and debit changes. The household register holds the
 * current household, the typed filter fields and the listed rows, and showRegister copies that
 * state into the identification page. The navigator decides which page is shown and showPage fills
 * it. Patrimony edits go through the shared page editor, so every operation that reads stored
 * pages first calls settleShownPage. The m_showing flag stops programmatic selection changes from
 * re-entering the handlers.
 */
#include "register/ui/RegisterWindow.h"

#include "app/ui/BackgroundOperation.h"
#include "app/ui/Fields.h"
#include "app/ui/Grids.h"
#include "app/ui/Hints.h"
#include "app/ui/Operation.h"
#include "app/ui/ScreenFit.h"
#include "app/ui/Session.h"
#include "register/assessment_explanation.h"
#include "register/claims.h"
#include "register/debit_changes.h"
#include "register/ui/ExplanationWindow.h"
#include "register/ui/FixedValueWindow.h"
#include "register/ui/HouseholdDialog.h"
#include "register/ui/PatrimonyPageWidget.h"
#include "register/ui/VehicleDetailDialog.h"
#include "register/ui/YearOperationActions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace kadrela::reg::ui {

namespace {

// The length is passed explicitly, so the view needs no terminating null.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string s(const QString &q) { return q.toStdString(); }

// Function-local static built from the defaults on first use and shared by every register window
// of the run. Button availability is read from it when the buttons are built, while the hooks
// themselves are looked up again at each click.
RegisterWindow::YearOperationHooks &hooks()
{
    static RegisterWindow::YearOperationHooks h = RegisterWindow::defaultYearOperationHooks();
    return h;
}

// Text of the named field in the result set's current row.
QString cell(const engine::ResultSet &rs, const char *field)
{
    return QString::fromStdString(rs.value(field).asText());
}

// Read-only line edit for showing a household value; ClickFocus keeps it out of the Tab order
// while its text can still be clicked into.
QLineEdit *display(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::ClickFocus);
    return e;
}

// The value of a constant of the administrator window, by name.
ConstantLookup constantsOf(const storage::SettingsStore &settings)
{
    // The lambda holds settings by reference, so the settings store must outlive every copy of the
    // lookup; here it belongs to the session that outlives the window. A value whose text parses
    // as a decimal is used as is, otherwise the stored number is converted from a double.
    return [&settings](std::string_view name) {
        const std::string n(name);
        if (auto d = base::Decimal::fromString(settings.text(n)))
            return *d;
        return base::Decimal::fromDouble(settings.number(n));
    };
}

} // namespace

// Swaps the hooks for all windows; a window already built keeps the enabled state its buttons got
// from the previous hooks.
void RegisterWindow::setYearOperationHooks(YearOperationHooks h) { hooks() = std::move(h); }

RegisterWindow::YearOperationHooks RegisterWindow::defaultYearOperationHooks()
{
    YearOperationHooks h;
    // Each default forwards to the session-level operation with the window as parent. Only
    // modifyDebitChange needs the household, for whether it is a legal person; the other row hooks
    // ignore it.
    h.addTaxOrFine = [](RegisterWindow &w, const Household &household) { return addTaxOrFine(w.session(), &w, household); };
    h.modifyTaxOrFine = [](RegisterWindow &w, const Household &, std::optional<int64_t> iddat) {
        return modifyTaxOrFine(w.session(), &w, iddat);
    };
    h.deleteTaxOrFine = [](RegisterWindow &w, const Household &, std::optional<int64_t> iddat) {
        return deleteTaxOrFine(w.session(), &w, iddat);
    };
    h.addDebitChange = [](RegisterWindow &w, const Household &household) { return addDebitChange(w.session(), &w, household); };
    h.modifyDebitChange = [](RegisterWindow &w, const Household &household, std::optional<int64_t> iddeb) {
        return modifyDebitChange(w.session(), &w, iddeb, household.legalPerson());
    };
    h.deleteDebitChange = [](RegisterWindow &w, const Household &, std::optional<int64_t> iddeb) {
        return deleteDebitChange(w.session(), &w, iddeb);
    };
    h.fixedQuantityToOtherTaxes = [](RegisterWindow &w, const std::string &locality) {
        runFixedQuantity(w.session(), locality, &w);
    };
    h.taxToEveryone = [](RegisterWindow &w, const std::string &locality) { runAddTaxToAll(w.session(), locality, &w); };
    return h;
}

// The register, details, editor and transfer all share m_ui, so their messages go through one
// interaction that dialogs can route to themselves. The administrator lock is read once, here.
RegisterWindow::RegisterWindow(app::Session &session, QWidget *parent, bool automatic)
    : QDialog(parent)
    , m_session(session)
    , m_ui(this)
    , m_localities(session.startup.localities)
    , m_pages(session.dataFolder(), pageDefaultsFrom(session.settings))
    , m_register(session.dataFolder(), m_ui, m_localities, m_pages, session.settings.adminLocked())
    , m_details(session.dataFolder(), m_ui)
    , m_editor(m_pages, m_ui, session.settings.adminLocked(), &m_details)
    , m_navigator(m_editor, m_pages)
    , m_transfer(session.dataFolder(), session.settings, m_pages, m_ui)
    , m_adminLocked(session.settings.adminLocked())
    , m_automatic(automatic)
{
    setObjectName(QStringLiteral("TGospodarii"));
    setWindowTitle(QStringLiteral("Gospodarii"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    // The navigation list and the buttons under it.
    m_navigation = new QListWidget(this);
    m_navigation->setObjectName(QStringLiteral("NavList"));
    for (auto entry : navigationEntries()) {
        auto *item = new QListWidgetItem(q(entry), m_navigation);
        // count() - 1 is the item just added; an entry with no page is a heading, left enabled but
        // not selectable and shown bold.
        if (!pageOfEntry(m_navigation->count() - 1)) {
            item->setFlags(Qt::ItemIsEnabled);
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
        }
    }
    m_navigation->setCurrentRow(0);
    // Wide enough for the longest entry caption plus a margin for the frame and scroll bar.
    m_navigation->setMinimumWidth(m_navigation->fontMetrics().horizontalAdvance(QStringLiteral("Taxe si impozite in timpul anului")) + 30);
    connect(m_navigation, &QListWidget::currentRowChanged, this, [this](int row) {
        // chooseEntry sets the current row itself; the m_showing guard keeps that from calling
        // chooseEntry again.
        if (!m_showing && row >= 0)
            chooseEntry(row);
    });

    // Buttons under the list are collected in m_underList so the left column adds them in creation
    // order. Auto-default is off so Enter is left to field navigation instead of pressing a
    // button.
    auto underList = [this](const QString &caption, const char *name) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        m_underList << b;
        return b;
    };
    auto *transferOne = underList(QStringLiteral("A&dauga Gospodaria (ROL) la plata"), "TransferGospodarie");
    auto *transferAllButton = underList(QStringLiteral("Adauga toata &Localitatile la plata"), "TransferLocalitati");
    auto *fixedQuantity = underList(QStringLiteral("Adauga la Alte taxe o cantitate fi&xa"), "CantitateFixa");
    auto *taxToAll = underList(QStringLiteral("Adauga o taxa la to&ti"), "TaxaLaToti");
    connect(transferOne, &QPushButton::clicked, this, &RegisterWindow::transferHousehold);
    connect(transferAllButton, &QPushButton::clicked, this, [this] { transferAll(false); });
    connect(fixedQuantity, &QPushButton::clicked, this,
            [this] { runLocalityOperation(&YearOperationHooks::fixedQuantityToOtherTaxes); });
    connect(taxToAll, &QPushButton::clicked, this, [this] { runLocalityOperation(&YearOperationHooks::taxToEveryone); });
    // The two locality operations are offered only when their hook exists; the transfers always
    // are, unless the administrator lock is on.
    enableUnlessLocked(fixedQuantity, static_cast<bool>(hooks().fixedQuantityToOtherTaxes));
    enableUnlessLocked(taxToAll, static_cast<bool>(hooks().taxToEveryone));
    enableUnlessLocked(transferOne, true);
    enableUnlessLocked(transferAllButton, true);
    auto *explainButton = new QPushButton(QStringLiteral("&Calcul detaliat"), this);
    explainButton->setObjectName(QStringLiteral("CalculDetaliat"));
    explainButton->setAutoDefault(false);
    explainButton->setToolTip(QStringLiteral("Fiecare linie de impunere a gospodariei, cu valorile si constantele folosite"));
    connect(explainButton, &QPushButton::clicked, this, &RegisterWindow::explain);
    auto *close = new QPushButton(QStringLiteral("Inchide"), this);
    close->setObjectName(QStringLiteral("Inchide"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto *left = new QVBoxLayout;
    left->addWidget(m_navigation, 1);
    for (auto *b : m_underList)
        left->addWidget(b);
    left->addSpacing(8);
    left->addWidget(explainButton);
    left->addWidget(close);

    // The header over every page but the identification page.
    m_header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(m_header);
    headerLayout->setContentsMargins(4, 0, 4, 4);
    m_headerLocality = new QLabel(m_header);
    m_headerLocality->setObjectName(QStringLiteral("HeaderLocalitate"));
    m_headerName = new QLabel(m_header);
    m_headerName->setObjectName(QStringLiteral("HeaderNume"));
    QFont hf = m_headerName->font();
    hf.setBold(true);
    hf.setPointSizeF(hf.pointSizeF() * 1.15);
    m_headerName->setFont(hf);
    headerLayout->addWidget(m_headerLocality);
    headerLayout->addWidget(m_headerName);
    // Hidden until showPage shows a page other than the identification page.
    m_header->hide();

    m_stack = new QStackedWidget(this);
    // The order of insertion makes the stack index equal to the page number, which showPage relies
    // on when it calls setCurrentIndex(page).
    m_stack->addWidget(buildIdentificationPage());
    const ConstantLookup constants = constantsOf(m_session.settings);
    for (int page = 1; page <= 11; ++page) {
        // The edited action is left empty; storing and discarding go through this window so the
        // shown page can be redrawn afterwards.
        auto *w = new PatrimonyPageWidget(page, m_editor, constants,
                                          {{}, [this] { storePage(); }, [this] { discardPage(); }}, m_stack);
        if (page == 5)
            w->addBelow(buildVehicleDetails());
        m_pageWidgets << w;
        m_stack->addWidget(w);
    }
    m_stack->addWidget(buildYearPage());

    auto *right = new QVBoxLayout;
    right->addWidget(m_header);
    right->addWidget(m_stack, 1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);

    // These buttons were created by buildIdentificationPage above; whether rolls can be changed is
    // asked only once, here.
    for (QPushButton *b : {m_add, m_modify, m_delete})
        app::setEnabledFor(b, m_register.canChangeRolls(), app::lockedByAdministration());

    // The register is opened before the first showRegister, which needs its locality, filter and
    // listed rows; true builds the grid.
    m_register.open();
    showRegister(true);
    app::fitWithinScreen(this, QSize(1240, 700));
}

RegisterWindow::~RegisterWindow()
{
    // The list of localities lives for the run: the next opening starts from what this one added.
    m_session.startup.localities = m_localities.names();
}

// Maps page 1..11 to its widget at index page - 1; any other page gives null, which callers use to
// skip the patrimony steps.
PatrimonyPageWidget *RegisterWindow::pageWidget(int page) const
{
    return page >= 1 && page <= 11 ? m_pageWidgets[page - 1] : nullptr;
}

QWidget *RegisterWindow::buildIdentificationPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("Identificare"));
    auto *title = new QLabel(QStringLiteral("Lista gospodarii - Roluri -"), page);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.2);
    title->setFont(tf);

    m_locality = new QComboBox(page);
    m_locality->setObjectName(QStringLiteral("SatCombo"));
    m_roll = new app::UpperField(9, page);
    m_roll->setObjectName(QStringLiteral("ROLEd"));
    m_roll->setMaximumWidth(120);
    m_name = new app::UpperField(40, page);
    m_name->setObjectName(QStringLiteral("CapGosp"));
    // activated fires only on a user choice, not on the setCurrentIndex in showRegister, so there
    // is no loop; a new locality changes the listed rows, hence the grid rebuild.
    connect(m_locality, &QComboBox::activated, this, [this](int) {
        m_register.chooseLocality(s(m_locality->currentText()));
        showRegister(true);
    });
    // textEdited, unlike textChanged, ignores the setText in showRegister.
    connect(m_roll, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_register.typeRoll(s(text));
        showRegister(true);
    });
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_register.typeName(s(text));
        // The grid is rebuilt only if the typed name changed the register's filter, which
        // showRegister checks itself.
        showRegister(false);
    });

    m_grid = new app::Grid(page);
    m_grid->setObjectName(QStringLiteral("HouseholdGrid"));
    m_gridModel = new app::RowsModel({QStringLiteral("Cap de gospodarie")}, m_grid);
    m_grid->setModel(m_gridModel);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // showRegister selects the current row itself; m_showing keeps that selection from
                // moving the register again.
                if (!m_showing && current.isValid())
                    gridClicked(current.row());
            });
    // activated covers Enter and double click on a row, even one already current.
    connect(m_grid, &QAbstractItemView::activated, this, [this](const QModelIndex &index) { gridClicked(index.row()); });

    // Builds one navigation button that calls the given HouseholdRegister member through a member
    // pointer and then redraws without rebuilding the grid. The hint is both the tooltip and the
    // object name.
    auto nav = [this, page](const QString &text, const QString &hint, void (HouseholdRegister::*move)()) {
        auto *b = new QPushButton(text, page);
        b->setToolTip(hint);
        b->setObjectName(hint);
        b->setAutoDefault(false);
        b->setFixedWidth(44);
        connect(b, &QPushButton::clicked, this, [this, move] {
            (m_register.*move)();
            showRegister(false);
        });
        return b;
    };
    auto *navRow = new QHBoxLayout;
    navRow->addWidget(nav(QStringLiteral("|<"), QStringLiteral("Prima gospodarie"), &HouseholdRegister::first));
    navRow->addWidget(nav(QStringLiteral("<"), QStringLiteral("Gospodaria precedenta"), &HouseholdRegister::prior));
    navRow->addWidget(nav(QStringLiteral(">"), QStringLiteral("Urmatoarea gospodarie"), &HouseholdRegister::next));
    navRow->addWidget(nav(QStringLiteral(">|"), QStringLiteral("Ultima gospodarie"), &HouseholdRegister::last));
    navRow->addStretch(1);
    m_counter = new QLabel(QStringLiteral("0"), page);
    m_counter->setObjectName(QStringLiteral("Total"));
    navRow->addWidget(new QLabel(QStringLiteral("Total gospodarii afisate:"), page));
    navRow->addWidget(m_counter);

    m_cnp = display("CNP", page);
    m_address = display("ADRESA", page);
    m_type = display("TIP", page);
    m_noIncreases = display("NOTAX", page);
    m_noIncreases->setMaximumWidth(60);
    m_type->setMaximumWidth(120);
    // Exemption flags only show the household's values, so they are disabled.
    auto flag = [page](const char *text, const char *name) {
        auto *c = new QCheckBox(QString::fromLatin1(text), page);
        c->setObjectName(QString::fromLatin1(name));
        c->setEnabled(false);
        return c;
    };
    m_scclad = flag("Cladiri, cladiri anexe", "SCCLAD");
    m_sccc = flag("Teren curti - constructii", "SCCC");
    m_scti = flag("Teren intravilan", "SCTI");
    m_scauto = flag("Mijloace de transport", "SCAUTO");
    m_scte = display("SCTE", page);
    m_scte->setMaximumWidth(90);
    m_remarks = new QPlainTextEdit(page);
    m_remarks->setObjectName(QStringLiteral("OBS"));
    m_remarks->setReadOnly(true);
    m_remarks->setFocusPolicy(Qt::ClickFocus);
    // Room for four lines of remarks plus the frame.
    m_remarks->setMaximumHeight(m_remarks->fontMetrics().lineSpacing() * 4 + 12);

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Localitatea"), m_locality);
    fields->addRow(QStringLiteral("Nr.ROL unic"), m_roll);
    fields->addRow(QStringLiteral("Cap de gospodarie"), m_name);

    auto *details = new QFormLayout;
    details->addRow(QStringLiteral("CNP / CUI"), m_cnp);
    details->addRow(QStringLiteral("Adresa"), m_address);
    details->addRow(QStringLiteral("Tip persoana"), m_type);
    m_noIncreasesLabel = new QLabel(QStringLiteral("Fara majorari"), page);
    details->addRow(m_noIncreasesLabel, m_noIncreases);
    // The "Fara majorari" row is shown only when the noIncreases switch is on; the switch is read
    // once, when the page is built.
    const bool showNoIncreases = m_session.settings.switches.noIncreases;
    m_noIncreasesLabel->setVisible(showNoIncreases);
    m_noIncreases->setVisible(showNoIncreases);
    auto *exemptions = new QGroupBox(QStringLiteral("Scutiri"), page);
    auto *ex = new QGridLayout(exemptions);
    ex->addWidget(m_scclad, 0, 0);
    ex->addWidget(m_sccc, 0, 1);
    ex->addWidget(m_scti, 1, 0);
    ex->addWidget(m_scauto, 1, 1);
    auto *scteRow = new QHBoxLayout;
    scteRow->addWidget(new QLabel(QStringLiteral("Teren extravilan"), exemptions));
    scteRow->addWidget(m_scte);
    scteRow->addWidget(new QLabel(QStringLiteral("lei."), exemptions));
    scteRow->addStretch(1);
    ex->addLayout(scteRow, 2, 0, 1, 2);
    details->addRow(exemptions);
    details->addRow(QStringLiteral("Observatii"), m_remarks);

    m_add = new QPushButton(QStringLiteral("&Adauga ROL"), page);
    m_add->setObjectName(QStringLiteral("AdaugaROL"));
    m_modify = new QPushButton(QStringLiteral("&Modifica ROL"), page);
    m_modify->setObjectName(QStringLiteral("ModificaROL"));
    m_delete = new QPushButton(QStringLiteral("&Sterge ROL"), page);
    m_delete->setObjectName(QStringLiteral("StergeROL"));
    for (auto *b : {m_add, m_modify, m_delete})
        b->setAutoDefault(false);
    connect(m_add, &QPushButton::clicked, this, &RegisterWindow::addHousehold);
    connect(m_modify, &QPushButton::clicked, this, &RegisterWindow::modifyHousehold);
    connect(m_delete, &QPushButton::clicked, this, &RegisterWindow::deleteHousehold);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_modify);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);

    auto *leftCol = new QVBoxLayout;
    leftCol->addLayout(fields);
    leftCol->addWidget(m_grid, 1);
    leftCol->addLayout(navRow);
    auto *rightCol = new QVBoxLayout;
    rightCol->addLayout(details);
    rightCol->addStretch(1);
    rightCol->addLayout(buttons);
    auto *cols = new QHBoxLayout;
    cols->addLayout(leftCol, 5);
    cols->addSpacing(12);
    cols->addLayout(rightCol, 4);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(title);
    layout->addLayout(cols, 1);

    // Enter walks locality, roll, name and then the grid.
    app::installEnterNavigation(this, {m_locality, m_roll, m_name, m_grid}, nullptr);
    return page;
}

QWidget *RegisterWindow::buildVehicleDetails()
{
    auto *box = new QGroupBox(QStringLiteral("Caracteristici"), this);
    m_details_grid = new app::Grid(box);
    m_details_grid->setObjectName(QStringLiteral("DetGrid"));
    QStringList captions;
    for (const auto &c : pageGridColumns())
        captions << q(c.heading);
    m_detailsModel = new app::RowsModel(captions, m_details_grid);
    // The capacity column is the only one marked numeric.
    for (size_t c = 0; c < pageGridColumns().size(); ++c) {
        if (pageGridColumns()[c].field == std::string_view("Capacit"))
            m_detailsModel->setNumberColumns({int(c)});
    }
    m_details_grid->setModel(m_detailsModel);
    m_details_grid->setMinimumHeight(110); // a few vehicles in sight, the page still whole at 1366x768
    m_details_grid->horizontalHeader()->setStretchLastSection(true);
    // Moves the details list cursor to the clicked row by walking from the first record: a click
    // on row 2 steps first, next, next. The walk stops at the end if the row lies beyond the list.
    connect(m_details_grid, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        auto &list = m_details.list();
        list.first();
        for (int i = 0; i < index.row() && !list.eof(); ++i)
            list.next();
    });
    // Modify and double click both edit the record the list cursor is on, which the click handler
    // has just set.
    connect(m_details_grid, &QAbstractItemView::doubleClicked, this, [this] { vehicleDetailDialog(true); });
    auto *add = new QPushButton(QStringLiteral("Adauga"), box);
    auto *modify = new QPushButton(QStringLiteral("Modifica"), box);
    auto *remove = new QPushButton(QStringLiteral("Sterge"), box);
    add->setObjectName(QStringLiteral("DetaliuAdauga"));
    modify->setObjectName(QStringLiteral("DetaliuModifica"));
    remove->setObjectName(QStringLiteral("DetaliuSterge"));
    connect(add, &QPushButton::clicked, this, [this] { vehicleDetailDialog(false); });
    connect(modify, &QPushButton::clicked, this, [this] { vehicleDetailDialog(true); });
    // Removes the record under the list cursor, then redraws the grid.
    connect(remove, &QPushButton::clicked, this, [this] {
        m_details.remove();
        showVehicleDetails();
    });
    auto *buttons = new QVBoxLayout;
    for (auto *b : {add, modify, remove}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    auto *layout = new QHBoxLayout(box);
    layout->addWidget(m_details_grid, 1);
    layout->addLayout(buttons);
    return box;
}

QWidget *RegisterWindow::buildYearPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("Pagina12"));
    auto *title = new QLabel(QStringLiteral("Taxe si impozite in timpul anului"), page);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.2);
    title->setFont(tf);
    // One list with its "Adauga", "Modifica" (also a double click) and "Sterge".
    auto section = [this, page](const QString &caption, const char *gridName, QStringList columns, app::Grid *&grid,
                                app::RowsModel *&model, AddHook YearOperationHooks::*add, RowHook YearOperationHooks::*modify,
                                RowHook YearOperationHooks::*remove, bool taxes) {
        auto *box = new QGroupBox(caption, page);
        grid = new app::Grid(box);
        grid->setObjectName(QString::fromLatin1(gridName));
        model = new app::RowsModel(std::move(columns), grid);
        grid->setModel(model);
        grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        grid->horizontalHeader()->setStretchLastSection(true);
        auto *buttons = new QVBoxLayout;
        auto button = [&](const char *text, const char *name, bool set) {
            auto *b = new QPushButton(QString::fromLatin1(text), box);
            b->setObjectName(QString::fromLatin1(name));
            b->setAutoDefault(false);
            enableUnlessLocked(b, set);
            m_yearButtons << b;
            buttons->addWidget(b);
            return b;
        };
        // Each list its own mnemonics; none taken by the buttons under the navigation list.
        auto *addButton = button(taxes ? "&Adauga" : "Adau&ga", taxes ? "TaxaAdauga" : "DebitAdauga", bool(hooks().*add));
        auto *modifyButton =
            button(taxes ? "&Modifica" : "M&odifica", taxes ? "TaxaModifica" : "DebitModifica", bool(hooks().*modify));
        auto *removeButton = button(taxes ? "&Sterge" : "St&erge", taxes ? "TaxaSterge" : "DebitSterge", bool(hooks().*remove));
        connect(addButton, &QPushButton::clicked, this, [this, add, taxes] {
            const auto current = m_register.current();
            // Nothing is done with no current household or no hook.
            if (!current || !(hooks().*add))
                return;
            if (const auto added = (hooks().*add)(*this, *current))
                showYearOperations(taxes ? added : selectedTax(), taxes ? selectedDebit() : added);
        });
        // A failed or cancelled hook leaves the page as it is. After a modify the edited row stays
        // selected; after a delete nullopt is passed, so showYearOperations selects row 0.
        auto rowAction = [this, taxes](RowHook YearOperationHooks::*hook, bool keepSelection) {
            const auto current = m_register.current();
            if (!current || !(hooks().*hook))
                return;
            const auto selected = taxes ? selectedTax() : selectedDebit();
            if ((hooks().*hook)(*this, *current, selected)) {
                const auto kept = keepSelection ? selected : std::nullopt;
                showYearOperations(taxes ? kept : selectedTax(), taxes ? selectedDebit() : kept);
            }
        };
        connect(modifyButton, &QPushButton::clicked, this, [rowAction, modify] { rowAction(modify, true); });
        connect(removeButton, &QPushButton::clicked, this, [rowAction, remove] { rowAction(remove, false); });
        // A double click edits only when the modify button is enabled, so a lock or a missing hook
        // also holds for the grid.
        connect(grid, &QAbstractItemView::doubleClicked, this, [modifyButton] {
            if (modifyButton->isEnabled())
                modifyButton->click();
        });
        buttons->addStretch(1);
        auto *l = new QHBoxLayout(box);
        l->addWidget(grid, 1);
        l->addLayout(buttons);
        return box;
    };
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(title);
    layout->addWidget(section(QStringLiteral(" > Amenzi si taxe"), kClaimsGrid,
                              {QStringLiteral("Categoria"), QStringLiteral("Din data"), QStringLiteral("Nr."),
                               QStringLiteral("Explicatii"), QStringLiteral("Curent"), QStringLiteral("Restant"),
                               QStringLiteral("Reduc.")},
                              m_taxesGrid, m_taxesModel, &YearOperationHooks::addTaxOrFine,
                              &YearOperationHooks::modifyTaxOrFine, &YearOperationHooks::deleteTaxOrFine, true),
                      1);
    layout->addWidget(section(QStringLiteral(" > Debite in timpul anului"), kDebitGrid,
                              {QStringLiteral("Nr."), QStringLiteral("Din data"), QStringLiteral("Grupa"),
                               QStringLiteral("Tip"), QStringLiteral("Suma"), QStringLiteral("Explicatii")},
                              m_debitGrid, m_debitModel, &YearOperationHooks::addDebitChange,
                              &YearOperationHooks::modifyDebitChange, &YearOperationHooks::deleteDebitChange, false),
                      1);
    // Curent, Restant and Reduc. in the taxes list, Suma in the debits list, are numeric.
    m_taxesModel->setNumberColumns({4, 5, 6});
    m_debitModel->setNumberColumns({4});
    return page;
}

// Unsaved changes of the shown page are settled first, since the operation reads the stored pages.
void RegisterWindow::runLocalityOperation(LocalityHook YearOperationHooks::*hook)
{
    if (!(hooks().*hook))
        return;
    settleShownPage();
    (hooks().*hook)(*this, s(m_locality->currentText()));
    // The operation changed page 7 and page 12 of a whole locality: the page shown is read again.
    const int page = m_navigator.shownPage();
    // Choosing navigation entry page + 1 (entry 13 for page 12, as showYearOperations does) makes
    // the navigator load that page again; any other page only needs the grid and the page redrawn.
    if (page == 7 || page == 12)
        chooseEntry(page + 1);
    else
        refresh();
}

// Copies the register's state into the identification page. m_showing stays set throughout, so the
// combo, field and grid changes made here do not reach their handlers.
void RegisterWindow::showRegister(bool rebuildGrid)
{
    m_showing = true;
    // The locality list may have grown (an added household brought a new locality).
    if (m_locality->count() != int(m_localities.names().size())) {
        m_locality->clear();
        for (const auto &l : m_localities.names())
            m_locality->addItem(q(l));
    }
    // findText gives -1 for an unknown locality, which leaves the combo with no selection.
    m_locality->setCurrentIndex(m_locality->findText(q(m_register.localityField())));
    // setText is skipped when the text already matches, so typing does not lose its cursor
    // position.
    if (m_roll->text() != q(m_register.rollField()))
        m_roll->setText(q(m_register.rollField()));
    if (m_name->text() != q(m_register.nameField()))
        m_name->setText(q(m_register.nameField()));

    // The grid is rebuilt when asked, when a transfer marked it stale, or when the filter differs
    // from the one it was built for; otherwise only the selection moves.
    if (rebuildGrid || m_gridStale || m_register.filter() != m_gridFilter) {
        std::vector<QStringList> rows;
        for (const auto &h : m_register.listed())
            rows.push_back({q(h.numep)});
        m_gridModel->setRows(std::move(rows));
        m_gridFilter = m_register.filter();
        m_gridStale = false;
    }
    const int index = m_register.currentIndex();
    if (index >= 0)
        m_grid->selectRow(index);
    else
        m_grid->clearSelection();

    const auto current = m_register.current();
    // With no current household an empty Household blanks the fields; type, "Fara majorari" and
    // the extravilan value are blanked explicitly, since a default would show "NU" or "0".
    const Household h = current.value_or(Household{});
    m_cnp->setText(q(h.cnp));
    m_address->setText(q(h.adresa));
    m_type->setText(current ? q(h.tip) : QString());
    m_noIncreases->setText(current ? (h.notax ? QStringLiteral("DA") : QStringLiteral("NU")) : QString());
    m_scclad->setChecked(h.scclad);
    m_sccc->setChecked(h.sccc);
    m_scti->setChecked(h.scti);
    m_scauto->setChecked(h.scauto);
    m_scte->setText(current ? QString::number(h.scte) : QString());
    m_remarks->setPlainText(q(h.obs));
    m_counter->setText(QString::number(m_register.displayedCount()));
    m_showing = false;
}

void RegisterWindow::gridClicked(int row)
{
    // A row the register cannot move to leaves the page untouched.
    if (m_register.moveToIndex(row))
        showRegister(false);
}

void RegisterWindow::refresh()
{
    showRegister(true);
    showPage();
}

void RegisterWindow::chooseEntry(int entry)
{
    const auto current = m_register.current();
    // A heading entry is refused by the navigator; the list's selection is not moved back because
    // headings cannot be selected.
    if (!m_navigator.choose(entry, current))
        return; // the heading: the page shown stays (the arrow keys pass over it)
    m_showing = true;
    // Set under m_showing so the list's row-changed handler does not call this method again.
    m_navigation->setCurrentRow(entry);
    m_showing = false;
    showPage();
}

void RegisterWindow::showPage()
{
    const int page = m_navigator.shownPage();
    m_stack->setCurrentIndex(page);
    const auto current = m_register.current();
    m_header->setVisible(page != 0);
    if (page != 0) {
        // With no current household the header shows an empty locality and name.
        const auto [locality, name] = current ? pageHeader(*current) : std::pair<std::string, std::string>{};
        m_headerLocality->setText(q(locality));
        m_headerName->setText(q(name));
    }
    if (page == 0)
        showRegister(false);
    else if (auto *w = pageWidget(page)) {
        // The patrimony page is disabled while no household is current, but still shows the
        // editor's values.
        w->setEnabled(current.has_value());
        w->showValues();
        if (page == 5)
            showVehicleDetails();
    } else if (page == 12) {
        showYearOperations();
    }
}

// Does nothing unless page 12 is shown. Each tax and debit row's id is kept at the same index in
// m_taxIds or m_debitIds, so selectedTax and selectedDebit can map a grid row back to its id.
void RegisterWindow::showYearOperations(std::optional<int64_t> selectTax, std::optional<int64_t> selectDebit)
{
    if (m_navigator.shownPage() != 12)
        return;
    // Reloaded each time: an operation of the year may have changed them.
    m_navigator.choose(13, m_register.current());
    std::vector<QStringList> taxes, debits;
    m_taxIds.clear();
    m_debitIds.clear();
    int taxRow = 0, debitRow = 0;
    if (const auto &year = m_navigator.yearOperations()) {
        auto ops = *year;
        auto &rs = ops.taxesAndFines;
        for (rs.first(); !rs.eof(); rs.next()) {
            // Ids are read as numbers and rounded to the nearest integer before comparing with the
            // ids to select.
            const int64_t iddat = std::llround(rs.number("IDDAT"));
            // The row whose id matches is selected; with no match, or no id given, row 0 is.
            if (selectTax == iddat)
                taxRow = int(taxes.size());
            m_taxIds.push_back(iddat);
            taxes.push_back({cell(rs, "DENUM"), cell(rs, "DINDATA"), cell(rs, "NR"), cell(rs, "DOCJUS"), cell(rs, "SUMA"),
                             cell(rs, "REST"), cell(rs, "REDUC")});
        }
        auto &ds = ops.debitChanges;
        for (ds.first(); !ds.eof(); ds.next()) {
            const int64_t iddeb = std::llround(ds.number("IDDEB"));
            if (selectDebit == iddeb)
                debitRow = int(debits.size());
            m_debitIds.push_back(iddeb);
            debits.push_back({cell(ds, "NR"), cell(ds, "DINDATA"), cell(ds, "GRUPA"), cell(ds, "CATEG"), cell(ds, "SUMAINI"),
                              cell(ds, "DOCJUS")});
        }
    }
    m_taxesModel->setRows(std::move(taxes));
    m_debitModel->setRows(std::move(debits));
    // Rows are selected only in a list that has any.
    if (!m_taxIds.empty())
        m_taxesGrid->selectRow(taxRow);
    if (!m_debitIds.empty())
        m_debitGrid->selectRow(debitRow);
}

// Gives nullopt when no row is current or the row has no id, for example in an empty list.
std::optional<int64_t> RegisterWindow::selectedTax() const
{
    const int row = m_taxesGrid->currentRow();
    if (row < 0 || size_t(row) >= m_taxIds.size())
        return std::nullopt;
    return m_taxIds[size_t(row)];
}

std::optional<int64_t> RegisterWindow::selectedDebit() const
{
    const int row = m_debitGrid->currentRow();
    if (row < 0 || size_t(row) >= m_debitIds.size())
        return std::nullopt;
    return m_debitIds[size_t(row)];
}

// The list's cursor is bookmarked before the walk and restored after it, so it stays on the same
// record and that record's row is selected. An empty list empties the grid and selects nothing.
void RegisterWindow::showVehicleDetails()
{
    auto &list = m_details.list();
    std::vector<QStringList> rows;
    int currentRow = -1;
    if (!list.isEmpty()) {
        const auto here = list.bookmark();
        int i = 0;
        for (list.first(); !list.eof(); list.next(), ++i) {
            QStringList row;
            for (const auto &c : pageGridColumns())
                row << q(list.text(c.field));
            if (list.bookmark() == here)
                currentRow = i;
            rows.push_back(row);
        }
        list.gotoBookmark(here);
    }
    m_detailsModel->setRows(std::move(rows));
    m_details_grid->resizeColumnsToContents();
    if (currentRow >= 0)
        m_details_grid->selectRow(currentRow);
}

// A modify with nothing prepared shows no dialog. The callback routes m_ui's messages to the
// dialog while it stores, and returns whether the add or modify succeeded.
void RegisterWindow::vehicleDetailDialog(bool modify)
{
    VehicleDetailForm form;
    if (modify) {
        const auto prepared = m_details.prepareModify();
        if (!prepared)
            return;
        form = *prepared;
    }
    VehicleDetailDialog dialog(form, [this, modify, &dialog](VehicleDetailForm &f) {
        RoutedInteraction::Scope scope(m_ui, &dialog);
        return modify ? m_details.modify(f) : m_details.add(f).has_value();
    }, this);
    dialog.exec();
    // Redrawn whether the dialog stored anything or not.
    showVehicleDetails();
}

void RegisterWindow::storePage()
{
    // The editor stores under the household lock, with the change's journal row; an engine
    // error leaves the row as it was and is shown.
    app::runOperation(m_ui, "Modificare matricola", [&] { return m_editor.store(); });
    // Redraws the page, including its changed mark, whatever the store's outcome.
    if (auto *w = pageWidget(m_editor.page()))
        w->showValues();
}

// Drops the editor's unsaved values and shows the values it now holds.
void RegisterWindow::discardPage()
{
    m_editor.discard();
    if (auto *w = pageWidget(m_editor.page()))
        w->showValues();
}

void RegisterWindow::settleShownPage()
{
    // Operations that read the stored pages first settle the shown page's unsaved changes.
    if (m_editor.isLoaded() && m_editor.changed()) {
        // The unsaved changes are dropped, not stored.
        m_editor.leave();
        m_editor.discard();
        if (auto *w = pageWidget(m_editor.page()))
            w->showValues();
    }
}

void RegisterWindow::addHousehold()
{
    // A null preparation shows no dialog.
    auto prepared = m_register.prepareAdd();
    if (!prepared)
        return;
    HouseholdDialog dialog(*prepared, [this, &dialog](reg::HouseholdDialog &d) {
        RoutedInteraction::Scope scope(m_ui, &dialog);
        // An add counts as done when it yields a value.
        return m_register.add(d).has_value();
    }, m_session.settings.switches.noIncreases, this);
    dialog.exec();
    // The grid is rebuilt whether the dialog stored anything or not.
    showRegister(true);
}

void RegisterWindow::modifyHousehold()
{
    auto prepared = m_register.prepareModify();
    if (!prepared)
        return;
    HouseholdDialog dialog(*prepared, [this, &dialog](reg::HouseholdDialog &d) {
        RoutedInteraction::Scope scope(m_ui, &dialog);
        return m_register.modify(d);
    }, m_session.settings.switches.noIncreases, this);
    dialog.exec();
    showRegister(true);
}

void RegisterWindow::deleteHousehold()
{
    // Any confirmation or refusal is the register's; the grid is rebuilt after it either way.
    m_register.remove();
    showRegister(true);
}

// Adds the current household to the payments after settling the shown page, then redraws that
// page.
void RegisterWindow::transferHousehold()
{
    settleShownPage();
    m_transfer.addHousehold(m_register);
    showPage();
}

void RegisterWindow::transferAll(bool automatic)
{
    // The automatic run skips both settling the page and the confirmation, and passes false for
    // !automatic to the transfer.
    if (!automatic) {
        settleShownPage();
        if (!m_transfer.confirmAllLocalities(m_register))
            return;
    }
    // The run goes on a worker thread with a register of its own, as the command line runs
    // it, while this window repaints; asked to stop, it stops after the household in hand.
    app::runStoppable(m_ui, "Adaugare localitati la plata", [&](storage::Interaction &ui, const app::StopAsked &stop) {
        reg::transferWholeTown(m_session.dataFolder(), m_session.settings, ui, !automatic, stop);
    });
    // The register behind the grid is not re-read here; the flag makes the next showRegister
    // rebuild the grid.
    m_gridStale = true;
    showPage();
}

// A button is enabled only when available and no lock is on; otherwise the reason given is the
// administrator lock, or that the operation is not in this program.
void RegisterWindow::enableUnlessLocked(QPushButton *button, bool available) const
{
    app::setEnabledFor(button, !m_adminLocked && available,
                       m_adminLocked ? app::lockedByAdministration() : app::notInThisProgram());
}

void RegisterWindow::explain()
{
    const auto current = m_register.current();
    // With no household chosen the problem is reported on the name field, CapGosp.
    if (!current) {
        m_ui.fieldProblem("CapGosp", "Nu ati ales nici o persoana!");
        return;
    }
    settleShownPage();
    app::runOperation(m_ui, "Calcul detaliat", [&] {
        ExplanationWindow window(explainAssessment(m_session.dataFolder(), m_session.settings, m_pages, *current), m_ui,
                                 this);
        window.setProgramFolders(m_session.folders());
        window.exec();
    });
}

// In automatic mode the whole-town transfer starts 3000 ms after the first show, then the dialog
// closes; m_automaticStarted keeps a later show from starting it again.
void RegisterWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_automatic && !m_automaticStarted) {
        m_automaticStarted = true;
        QTimer::singleShot(3000, this, [this] {
            transferAll(true);
            QDialog::reject();
        });
    }
}

// Closes a loaded page editor before the dialog closes. Esc, the Inchide button and openRegister's
// exec all end here, since the button's connection to QDialog::reject still calls this virtual
// override.
void RegisterWindow::reject()
{
    if (m_editor.isLoaded())
        m_editor.close();
    QDialog::reject();
}

// The window is modal and lives on the stack, so its destructor, which keeps the localities in the
// session, runs as soon as exec returns.
void openRegister(app::Session &session, QWidget *parent)
{
    RegisterWindow window(session, parent);
    window.showMaximized();
    window.exec();
}

} // namespace kadrela::reg::ui
