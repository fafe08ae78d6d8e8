#include "storage/ui/AdministratorWindow.h"

#include "app/ui/Fields.h"
#include "app/ui/Grids.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "app/ui/UserAdministrationPanel.h"
#include "storage/constants_catalogue.h"
#include "storage/data_folder.h"
#include "storage/localities.h"
#include "storage/settings_store.h"
#include "storage/switches.h"
#include "storage/ui/CodesWindow.h"
#include "storage/ui/LocalityDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QValidator>
#include <QVBoxLayout>

namespace kadrela::storage {

namespace {

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// A number field of the catalogue takes only what its form accepts.
class FormValidator : public QValidator {
public:
    FormValidator(NumberForm form, QObject *parent)
        : QValidator(parent)
        , m_form(form)
    {
    }
    State validate(QString &input, int &) const override
    {
        return m_form.accepts(input.toStdString()) ? Acceptable : Invalid;
    }

private:
    NumberForm m_form;
};

QLabel *headingLabel(const QString &text, QWidget *parent, double scale = 1.15)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    return label;
}

const SwitchDef *switchOf(const char *field)
{
    for (const SwitchDef &def : switchCatalogue()) {
        if (def.field == field)
            return &def;
    }
    return nullptr;
}

constexpr const char *checkBoxFields[] = {"PreviewC", "FormatPDF", "Bonificatie50", "BonifPJ"};

struct Template {
    const char *caption;
    const char *file;
};
constexpr Template templates[] = {
    {"Model Lista Plati - Registru de casa", "ListPlat.xls"},
    {"Model Registru de casa", "RegCasa.xls"},
    {"Model Certificat Fiscal", "CFiscal2.rtf"},
};

} // namespace

AdministratorWindow::AdministratorWindow(app::Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("AdministratorWindow"));
    setWindowTitle(QStringLiteral("Administrator program"));
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    m_navigation = new QListWidget(this);
    m_navigation->setObjectName(QStringLiteral("Navigare"));
    m_navigation->setStyleSheet(QStringLiteral("QListWidget::item { padding: 4px 6px; }"));
    m_pages = new QStackedWidget(this);
    int index = 0;
    for (const AdminPageInfo &info : adminPages()) {
        auto *item = new QListWidgetItem(qs(info.entry), m_navigation);
        QWidget *page = nullptr;
        if (!info.selectable) {
            item->setFlags(Qt::NoItemFlags);
            QFont bold = m_navigation->font();
            bold.setBold(true);
            item->setFont(bold);
            item->setForeground(QColor(QStringLiteral("#2f4858")));
            page = new QWidget;
        } else if (info.page == AdminPage::General) {
            page = buildGeneralPage();
        } else if (info.page == AdminPage::Zones) {
            page = buildZonesPage();
        } else {
            page = buildConstantsPage(index);
        }
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(page);
        m_pages->addWidget(scroll);
        ++index;
    }
    m_navigation->setFixedWidth(m_navigation->sizeHintForColumn(0) + 28);
    connect(m_navigation, &QListWidget::currentRowChanged, this, &AdministratorWindow::showEntry);
    body->addWidget(m_navigation);
    body->addWidget(m_pages, 1);
    outer->addLayout(body, 1);

    auto *buttons = new QHBoxLayout;
    auto *escape = new QLabel(QStringLiteral("ESC - Iesire"), this);
    escape->setStyleSheet(QStringLiteral("color: #5c6f7e;"));
    buttons->addWidget(escape);
    buttons->addStretch(1);
    m_save = new QPushButton(QStringLiteral("Salveaza si inchide"), this);
    m_cancel = new QPushButton(QStringLiteral("Renunt la schimbari"), this);
    for (QPushButton *b : {m_save, m_cancel}) {
        b->setAutoDefault(false);
        b->setMinimumHeight(b->fontMetrics().height() * 2);
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 40);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    connect(m_save, &QPushButton::clicked, this, &AdministratorWindow::save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    fillFields();
    showPaths();
    reloadLocalities();
    m_navigation->setCurrentRow(0);
    resize(1020, 720);
}

AdministratorWindow::~AdministratorWindow() = default;

void AdministratorWindow::showEntry(int row)
{
    if (row < 0 || row >= m_pages->count())
        return;
    if (!(m_navigation->item(row)->flags() & Qt::ItemIsSelectable))
        return;
    if (m_navigation->currentRow() != row)
        m_navigation->setCurrentRow(row);
    m_pages->setCurrentIndex(row);
    if (auto *scroll = qobject_cast<QScrollArea *>(m_pages->widget(row)))
        scroll->verticalScrollBar()->setValue(0);
}

QWidget *AdministratorWindow::constantField(const std::string &name, QWidget *parent)
{
    const ConstantDef *def = findConstant(name);
    if (!def)
        return nullptr;
    QWidget *field = nullptr;
    switch (def->form.kind) {
    case NumberForm::Kind::Choice: {
        auto *combo = new QComboBox(parent);
        for (const auto &choice : def->choices)
            combo->addItem(qs(choice));
        field = combo;
        break;
    }
    case NumberForm::Kind::Text: {
        auto *edit = new QLineEdit(parent);
        edit->setMaxLength(def->form.maxLength);
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('M')) * std::min(def->form.maxLength, 30));
        field = edit;
        break;
    }
    case NumberForm::Kind::Number: {
        auto *edit = new QLineEdit(parent);
        edit->setValidator(new FormValidator(def->form, edit));
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const int digits = def->form.integerDigits + def->form.decimals + 3;
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * std::max(digits, 5) + 14);
        field = edit;
        break;
    }
    }
    field->setObjectName(qs(def->name));
    if (!def->hint.empty())
        field->setToolTip(qs(def->hint));
    m_fields.insert(qs(def->name).toUpper(), field);
    return field;
}

QWidget *AdministratorWindow::buildConstantsPage(int pageIndex)
{
    const AdminPageInfo &info = adminPages()[size_t(pageIndex)];
    auto *page = new QWidget;
    page->setObjectName(qs(info.entry).trimmed());
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(18, 12, 18, 12);
    for (const auto &heading : info.headings)
        layout->addWidget(headingLabel(qs(heading), page, heading == info.headings.front() ? 1.25 : 1.05));

    std::vector<const ConstantDef *> constants;
    for (const ConstantDef &def : constantCatalogue()) {
        if (def.page == info.page)
            constants.push_back(&def);
    }
    QList<QWidget *> order;
    // One block per section, in the catalogue's order: a grid of rows by columns when the
    // constants name columns, else one labelled field per line.
    std::vector<std::string> sections;
    for (const ConstantDef *def : constants) {
        if (std::find(sections.begin(), sections.end(), def->section) == sections.end())
            sections.push_back(def->section);
    }
    for (const std::string &section : sections) {
        // A section titled like the page is not titled twice.
        if (!section.empty() && std::find(info.headings.begin(), info.headings.end(), section) == info.headings.end()) {
            auto *title = headingLabel(qs(section), page, 1.0);
            title->setWordWrap(true);
            layout->addSpacing(6);
            layout->addWidget(title);
        }
        std::vector<std::string> rows;
        std::vector<std::string> columns;
        for (const ConstantDef *def : constants) {
            if (def->section != section)
                continue;
            if (std::find(rows.begin(), rows.end(), def->label) == rows.end())
                rows.push_back(def->label);
            if (std::find(columns.begin(), columns.end(), def->column) == columns.end())
                columns.push_back(def->column);
        }
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(4);
        const bool hasHeader = !(columns.size() == 1 && columns.front().empty());
        if (hasHeader) {
            for (size_t c = 0; c < columns.size(); ++c) {
                auto *caption = new QLabel(qs(columns[c]), page);
                caption->setAlignment(Qt::AlignCenter);
                caption->setStyleSheet(QStringLiteral("color: #2f4858; font-weight: bold;"));
                grid->addWidget(caption, 0, int(c) + 1);
            }
        }
        // Fields in the window's order: row by row.
        for (size_t r = 0; r < rows.size(); ++r) {
            auto *label = new QLabel(qs(rows[r]), page);
            label->setWordWrap(false);
            grid->addWidget(label, int(r) + 1, 0);
            for (const ConstantDef *def : constants) {
                if (def->section != section || def->label != rows[r])
                    continue;
                const auto col = size_t(std::find(columns.begin(), columns.end(), def->column) - columns.begin());
                QWidget *field = constantField(def->name, page);
                label->setBuddy(field);
                grid->addWidget(field, int(r) + 1, int(col) + 1, Qt::AlignLeft);
                order << field;
            }
        }
        grid->setColumnStretch(int(columns.size()) + 1, 1);
        layout->addLayout(grid);
    }

    if (info.page == AdminPage::Buildings || info.page == AdminPage::AnnexBuildings) {
        addRateRow(page, info.page == AdminPage::Buildings ? "CotaPJC" : "CotaPJCA");
        for (int i = 1; i <= 3; ++i)
            order << field(QString::fromLatin1(info.page == AdminPage::Buildings ? "CotaPJC%1" : "CotaPJCA%1").arg(i));
    }
    if (info.page != AdminPage::General && info.page != AdminPage::Zones) {
        auto *explain = new QPushButton(QStringLiteral("Explicatii"), page);
        explain->setAutoDefault(false);
        connect(explain, &QPushButton::clicked, this, [this] {
            app::QtInteraction ui(this);
            explainTaxLevels(ui);
        });
        auto *row = new QHBoxLayout;
        row->addWidget(explain);
        row->addStretch(1);
        layout->addSpacing(8);
        layout->addLayout(row);
    }
    layout->addStretch(1);
    app::installEnterNavigation(page, order, nullptr);
    return page;
}

void AdministratorWindow::addRateRow(QWidget *page, const char *prefix)
{
    auto *row = new QHBoxLayout;
    row->addWidget(headingLabel(QStringLiteral("Persoane juridice:"), page, 1.0));
    for (int i = 1; i <= 3; ++i) {
        const std::string name = std::string(prefix) + std::to_string(i);
        const SwitchDef *def = switchOf(name.c_str());
        auto *edit = new QLineEdit(page);
        edit->setObjectName(qs(name));
        edit->setValidator(new FormValidator(NumberForm::number(RateIntegerDigits, RateDecimals), edit));
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 7 + 14);
        if (def)
            edit->setToolTip(qs(def->hint));
        // "0-3 ani" [1] "%,   3-5 ani" [10] "%,   peste 5 ani" [30] "%"
        row->addWidget(new QLabel(def ? qs(def->label) : QString(), page));
        row->addWidget(edit);
        m_fields.insert(qs(name).toUpper(), edit);
    }
    row->addWidget(new QLabel(QStringLiteral("%"), page));
    row->addStretch(1);
    static_cast<QVBoxLayout *>(page->layout())->addSpacing(8);
    static_cast<QVBoxLayout *>(page->layout())->addLayout(row);
}

QWidget *AdministratorWindow::buildGeneralPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("general"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(18, 12, 18, 12);
    auto *top = new QHBoxLayout;
    auto *townHall = new QGridLayout;
    QList<QWidget *> order;
    int r = 0;
    for (const ConstantDef &def : constantCatalogue()) {
        if (def.page != AdminPage::General)
            continue;
        auto *label = new QLabel(qs(def.label), page);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QWidget *field = constantField(def.name, page);
        label->setBuddy(field);
        townHall->addWidget(label, r, 0);
        townHall->addWidget(field, r, 1);
        order << field;
        ++r;
    }
    townHall->setRowStretch(r, 1); // the fields keep together at the top
    top->addLayout(townHall, 3);
    m_users = new app::UserAdministrationPanel(m_session, page);
    top->addWidget(m_users, 5);
    layout->addLayout(top);

    auto *tools = new QHBoxLayout;
    auto *codes = new QPushButton(QStringLiteral("Coduri clasificare"), page);
    codes->setAutoDefault(false);
    connect(codes, &QPushButton::clicked, this, [this] {
        CodesWindow window(m_session, this);
        window.exec();
    });
    auto *models = new QPushButton(QStringLiteral("Modele de listare"), page);
    models->setAutoDefault(false);
    auto *modelsMenu = new QMenu(models);
    for (const Template &t : templates) {
        const storage::ListingModel model{t.caption, t.file};
        modelsMenu->addAction(QString::fromLatin1(t.caption), this, [this, model] {
            // A template the program carries is written first when missing.
            app::QtInteraction ui(this);
            try {
                storage::openListingModel(ui, m_session.dataFolder(), model);
            } catch (const std::exception &e) {
                ui.error("Modele de listare", e.what());
            }
        });
    }
    models->setMenu(modelsMenu);
    tools->addWidget(codes);
    tools->addWidget(models);
    tools->addStretch(1);
    layout->addSpacing(6);
    layout->addLayout(tools);

    auto *checks = new QGridLayout;
    int c = 0;
    for (const char *name : checkBoxFields) {
        const SwitchDef *def = switchOf(name);
        auto *box = new QCheckBox(def ? qs(def->label) : QString(), page);
        box->setObjectName(QString::fromLatin1(name));
        m_fields.insert(QString::fromLatin1(name).toUpper(), box);
        checks->addWidget(box, c / 2, c % 2);
        order << box;
        ++c;
    }
    layout->addSpacing(6);
    layout->addLayout(checks);

    auto *paths = new QGridLayout;
    auto pathRow = [&](int row, const QString &caption, const char *name, const QString &setHint, const QString &clearHint,
                       QLineEdit *&edit) {
        auto *label = new QLabel(caption, page);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        edit = new QLineEdit(page);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        auto *set = new QPushButton(QStringLiteral("..."), page);
        set->setToolTip(setHint);
        set->setAccessibleName(setHint);
        auto *clear = new QPushButton(QStringLiteral("X"), page);
        clear->setToolTip(clearHint);
        clear->setAccessibleName(clearHint);
        for (QPushButton *b : {set, clear}) {
            b->setAutoDefault(false);
            b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
        }
        paths->addWidget(label, row, 0);
        paths->addWidget(edit, row, 1);
        paths->addWidget(set, row, 2);
        paths->addWidget(clear, row, 3);
        return std::pair{set, clear};
    };
    auto [setServer, clearServer] = pathRow(0, QStringLiteral("Cale Server :"), ServerPathField,
                                            QStringLiteral("Modificare cale server."),
                                            QStringLiteral("Stergere cale server. Lucru local."), m_serverPath);
    auto [setBackup, clearBackup] = pathRow(1, QStringLiteral("Cale Salvari :"), BackupPathField,
                                            QStringLiteral("Modificare cale salvari automate."),
                                            QStringLiteral("Stergere cale salvari automate."), m_backupPath);
    connect(setServer, &QPushButton::clicked, this, [this] {
        app::QtInteraction ui(this);
        if (chooseServerPath(ui, m_session.registry) == PathChange::RestartRequired)
            endProgram();
    });
    connect(clearServer, &QPushButton::clicked, this, [this] {
        app::QtInteraction ui(this);
        if (clearServerPath(ui, m_session.registry, m_serverPath->text().toStdString()) == PathChange::RestartRequired)
            endProgram();
    });
    connect(setBackup, &QPushButton::clicked, this, [this] {
        app::QtInteraction ui(this);
        chooseBackupPath(ui, m_session.registry, m_session.folders());
        showPaths();
    });
    connect(clearBackup, &QPushButton::clicked, this, [this] {
        app::QtInteraction ui(this);
        clearBackupPath(ui, m_session.registry, m_backupPath->text().toStdString());
        showPaths();
    });
    layout->addSpacing(6);
    layout->addLayout(paths);

    // The daily update from the agricultural register.
    auto *update = new QGridLayout;
    const SwitchDef *autoDef = switchOf("ActualizareRA");
    auto *autoBox = new QCheckBox(autoDef ? qs(autoDef->label) : QString(), page);
    autoBox->setObjectName(QStringLiteral("ActualizareRA"));
    m_fields.insert(QStringLiteral("ACTUALIZARERA"), autoBox);
    update->addWidget(autoBox, 0, 0, 1, 3);
    const SwitchDef *folderDef = switchOf("CaleAuto");
    auto *folderLabel = new QLabel(folderDef ? qs(folderDef->label) : QString(), page);
    folderLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *folder = new QLineEdit(page);
    folder->setObjectName(QStringLiteral("CaleAuto"));
    m_fields.insert(QStringLiteral("CALEAUTO"), folder);
    auto *chooseFolder = new QPushButton(QStringLiteral("..."), page);
    chooseFolder->setAutoDefault(false);
    chooseFolder->setFixedWidth(chooseFolder->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    connect(chooseFolder, &QPushButton::clicked, this, [this, folder] {
        app::QtInteraction ui(this);
        if (auto chosen = ui.chooseFolder("Cale DATA din VO2010", folder->text().toStdString()))
            folder->setText(QString::fromStdU16String(chosen->u16string()));
    });
    update->addWidget(folderLabel, 1, 0);
    update->addWidget(folder, 1, 1);
    update->addWidget(chooseFolder, 1, 2);
    const SwitchDef *timeDef = switchOf("OraAuto");
    auto *timeLabel = new QLabel(timeDef ? qs(timeDef->label) : QString(), page);
    timeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *time = new QTimeEdit(page);
    time->setObjectName(QStringLiteral("OraAuto"));
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    m_fields.insert(QStringLiteral("ORAAUTO"), time);
    update->addWidget(timeLabel, 2, 0);
    update->addWidget(time, 2, 1, Qt::AlignLeft);
    order << autoBox << folder << time;
    layout->addSpacing(6);
    layout->addLayout(update);
    layout->addStretch(1);
    app::installEnterNavigation(page, order, nullptr);
    return page;
}

QWidget *AdministratorWindow::buildZonesPage()
{
    const AdminPageInfo &info = adminPages()[1];
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("definirea zonelor"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(18, 12, 18, 12);
    if (!info.headings.empty())
        layout->addWidget(headingLabel(qs(info.headings.front()), page, 1.25));
    auto *defaults = new QGridLayout;
    QList<QWidget *> order;
    int r = 0;
    for (const ConstantDef &def : constantCatalogue()) {
        if (def.page != AdminPage::Zones)
            continue;
        auto *label = new QLabel(qs(def.label), page);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QWidget *f = constantField(def.name, page);
        label->setBuddy(f);
        defaults->addWidget(label, r, 0);
        defaults->addWidget(f, r, 1, Qt::AlignLeft);
        order << f;
        ++r;
    }
    defaults->setColumnStretch(2, 1);
    layout->addLayout(defaults);
    if (info.headings.size() > 1) {
        layout->addSpacing(8);
        layout->addWidget(headingLabel(qs(info.headings[1]), page, 1.05));
    }
    auto *row = new QHBoxLayout;
    m_localitiesGrid = new app::Grid(page);
    m_localitiesGrid->setObjectName(QStringLiteral("LocalitatiGrid"));
    m_localitiesModel = new app::RowsModel({QStringLiteral("Localitatea"), QStringLiteral("Zona"), QStringLiteral("Rangul")}, this);
    m_localitiesGrid->setModel(m_localitiesModel);
    m_localitiesGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_localitiesGrid->setMinimumHeight(m_localitiesGrid->verticalHeader()->defaultSectionSize() * 10);
    row->addWidget(m_localitiesGrid, 1);
    auto *buttons = new QVBoxLayout;
    for (const char *caption : {"Adauga", "Modifica", "Sterge"}) {
        auto *b = new QPushButton(QString::fromLatin1(caption), page);
        b->setAutoDefault(false);
        buttons->addWidget(b);
        m_localityButtons.insert(QString::fromLatin1(caption), b);
    }
    buttons->addStretch(1);
    row->addLayout(buttons);
    layout->addLayout(row, 1);
    connect(m_localityButtons.value(QStringLiteral("Adauga")), &QPushButton::clicked, this, &AdministratorWindow::addLocality);
    connect(m_localityButtons.value(QStringLiteral("Modifica")), &QPushButton::clicked, this,
            &AdministratorWindow::modifyLocality);
    connect(m_localitiesGrid, &QAbstractItemView::doubleClicked, this, &AdministratorWindow::modifyLocality);
    connect(m_localityButtons.value(QStringLiteral("Sterge")), &QPushButton::clicked, this,
            &AdministratorWindow::deleteLocality);
    app::installEnterNavigation(page, order, nullptr);
    return page;
}

QPushButton *AdministratorWindow::localityButton(const QString &caption) const
{
    return m_localityButtons.value(caption);
}

void AdministratorWindow::fillFields()
{
    const SettingsStore &settings = m_session.settings;
    for (const ConstantDef &def : constantCatalogue()) {
        QWidget *w = field(qs(def.name));
        const QString value = qs(settings.text(def.group, def.name));
        if (auto *combo = qobject_cast<QComboBox *>(w))
            combo->setCurrentIndex(combo->findText(value));
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->setText(value);
    }
    const Switches &s = settings.switches;
    const std::pair<const char *, bool> checks[] = {{"PreviewC", s.previewReceipt},
                                                    {"FormatPDF", s.receiptAsPdf},
                                                    {"Bonificatie50", s.bonus50},
                                                    {"BonifPJ", s.reductionLegal},
                                                    {"ActualizareRA", s.autoUpdate}};
    for (const auto &[name, on] : checks) {
        if (auto *box = qobject_cast<QCheckBox *>(field(QString::fromLatin1(name))))
            box->setChecked(on);
    }
    if (auto *folder = qobject_cast<QLineEdit *>(field(QStringLiteral("CaleAuto"))))
        folder->setText(qs(s.autoUpdateFolder));
    if (auto *time = qobject_cast<QTimeEdit *>(field(QStringLiteral("OraAuto"))))
        time->setTime(QTime::fromString(qs(s.autoUpdateTime), QStringLiteral("HH:mm:ss")));
    for (int i = 0; i < 3; ++i) {
        if (auto *edit = qobject_cast<QLineEdit *>(field(QStringLiteral("CotaPJC%1").arg(i + 1))))
            edit->setText(qs(rateText(s.buildingRates[size_t(i)])));
        if (auto *edit = qobject_cast<QLineEdit *>(field(QStringLiteral("CotaPJCA%1").arg(i + 1))))
            edit->setText(qs(rateText(s.annexRates[size_t(i)])));
    }
}

void AdministratorWindow::storeFields(SettingsStore &settings) const
{
    for (const ConstantDef &def : constantCatalogue()) {
        QWidget *w = field(qs(def.name));
        if (auto *combo = qobject_cast<QComboBox *>(w))
            settings.setText(def.group, def.name, combo->currentText().toStdString());
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            settings.setText(def.group, def.name, edit->text().toStdString());
    }
    Switches &s = settings.switches;
    auto checked = [this](const char *name) {
        auto *box = qobject_cast<QCheckBox *>(field(QString::fromLatin1(name)));
        return box && box->isChecked();
    };
    s.previewReceipt = checked("PreviewC");
    s.receiptAsPdf = checked("FormatPDF");
    s.bonus50 = checked("Bonificatie50");
    s.reductionLegal = checked("BonifPJ");
    s.autoUpdate = checked("ActualizareRA");
    if (auto *folder = qobject_cast<QLineEdit *>(field(QStringLiteral("CaleAuto"))))
        s.autoUpdateFolder = folder->text().toStdString();
    if (auto *time = qobject_cast<QTimeEdit *>(field(QStringLiteral("OraAuto"))))
        s.autoUpdateTime = time->time().toString(QStringLiteral("HH:mm:ss")).toStdString();
    for (int i = 0; i < 3; ++i) {
        // A rate left empty or unreadable keeps the value it had.
        if (auto *edit = qobject_cast<QLineEdit *>(field(QStringLiteral("CotaPJC%1").arg(i + 1))))
            if (auto rate = base::Decimal::fromString(edit->text().toStdString()))
                s.buildingRates[size_t(i)] = *rate;
        if (auto *edit = qobject_cast<QLineEdit *>(field(QStringLiteral("CotaPJCA%1").arg(i + 1))))
            if (auto rate = base::Decimal::fromString(edit->text().toStdString()))
                s.annexRates[size_t(i)] = *rate;
    }
}

void AdministratorWindow::save()
{
    app::QtInteraction ui(this);
    SettingsStore edited = m_session.settings;
    storeFields(edited);
    try {
        if (!saveConstants(ui, edited, m_session.dataFolder()))
            return;
    } catch (const std::exception &e) {
        ui.error("Salvare constante", e.what());
        return;
    }
    accept();
    try {
        m_session.startup.localities = buildLocalityList(m_session.dataFolder());
    } catch (const std::exception &e) {
        ui.error("Eroare", e.what());
    }
}

void AdministratorWindow::done(int r)
{
    if (m_users)
        m_users->release();
    // Closing always reloads the settings: what was not saved is dropped.
    try {
        m_session.settings.load(m_session.dataFolder());
    } catch (const std::exception &e) {
        app::QtInteraction ui(parentWidget());
        ui.error("Eroare", e.what());
    }
    QDialog::done(r);
}

void AdministratorWindow::showPaths()
{
    const std::string server = m_session.registry.read("SERVER");
    const std::string backup = m_session.registry.read("CALESALVARI");
    m_serverPath->setText(server.empty() ? QStringLiteral("-") : qs(server));
    m_backupPath->setText(backup.empty() ? QStringLiteral("-") : qs(backup));
}

void AdministratorWindow::endProgram()
{
    reject();
    if (m_session.endProgram)
        m_session.endProgram();
}

void AdministratorWindow::reloadLocalities(int64_t selectId)
{
    std::vector<QStringList> rows;
    m_localityIds.clear();
    int select = 0;
    try {
        for (const Locality &l : listLocalities(m_session.dataFolder())) {
            if (l.id == selectId)
                select = int(rows.size());
            rows.push_back({qs(l.name), qs(l.zone), qs(l.rank)});
            m_localityIds.push_back(l.id);
        }
    } catch (const std::exception &e) {
        app::QtInteraction ui(this);
        ui.error("Eroare", e.what());
    }
    m_localitiesModel->setRows(std::move(rows));
    m_localitiesGrid->selectRow(select);
}

void AdministratorWindow::addLocality()
{
    SettingsStore shown = m_session.settings;
    storeFields(shown); // the zone and rank preset as the page shows them now
    const std::filesystem::path data = m_session.dataFolder();
    int64_t stored = 0;
    LocalityDialog *dialogPtr = nullptr;
    LocalityDialog dialog(QStringLiteral("Adaugare zona"), newLocality(shown), [&](const Locality &typed) {
        app::QtInteraction ui(dialogPtr);
        try {
            if (auto row = storage::addLocality(ui, data, typed)) {
                stored = row->id;
                return true;
            }
        } catch (const std::exception &e) {
            ui.error("Eroare", e.what());
        }
        return false;
    }, this);
    dialogPtr = &dialog;
    if (dialog.exec() == QDialog::Accepted)
        reloadLocalities(stored);
}

void AdministratorWindow::modifyLocality()
{
    const std::filesystem::path data = m_session.dataFolder();
    const int row = m_localitiesGrid->currentRow();
    std::optional<Locality> current;
    if (row >= 0 && size_t(row) < m_localityIds.size()) {
        const QStringList &shown = m_localitiesModel->row(row);
        current = Locality{m_localityIds[size_t(row)], shown[0].toStdString(), shown[1].toStdString(), shown[2].toStdString()};
    }
    if (!current) {
        app::QtInteraction ui(this);
        storage::modifyLocality(ui, data, std::nullopt); // "Nu aveti ce modifica!"
        return;
    }
    LocalityDialog *dialogPtr = nullptr;
    LocalityDialog dialog(QStringLiteral("Modificare zona"), *current, [&](const Locality &typed) {
        app::QtInteraction ui(dialogPtr);
        try {
            return storage::modifyLocality(ui, data, typed).has_value();
        } catch (const std::exception &e) {
            ui.error("Eroare", e.what());
        }
        return false;
    }, this);
    dialogPtr = &dialog;
    if (dialog.exec() == QDialog::Accepted)
        reloadLocalities(current->id);
}

void AdministratorWindow::deleteLocality()
{
    const int row = m_localitiesGrid->currentRow();
    std::optional<Locality> current;
    if (row >= 0 && size_t(row) < m_localityIds.size()) {
        const QStringList &shown = m_localitiesModel->row(row);
        current = Locality{m_localityIds[size_t(row)], shown[0].toStdString(), shown[1].toStdString(), shown[2].toStdString()};
    }
    app::QtInteraction ui(this);
    try {
        if (!storage::deleteLocality(ui, m_session.dataFolder(), current))
            return;
    } catch (const std::exception &e) {
        ui.error("Eroare", e.what());
        return;
    }
    // The grid reopens on the row that followed the deleted one.
    const int64_t next = size_t(row + 1) < m_localityIds.size() ? m_localityIds[size_t(row + 1)]
                         : row > 0                              ? m_localityIds[size_t(row - 1)]
                                                                : 0;
    reloadLocalities(next);
}

} // namespace kadrela::storage
