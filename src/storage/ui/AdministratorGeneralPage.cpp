/*
 * Builds the General page of the administrator window. It has the town hall fields from the
 * constants catalogue, the user panel, the codes and listing-model tools, the switch check boxes,
 * the server and backup path rows and the daily-update block. Each input is registered in m_fields
 * under its upper-cased name, and focusable inputs are collected in screen order for the Enter
 * navigation that ends at m_savePage. The path buttons hand the work to the path functions with
 * the session's registry and refresh with showPaths or end the program when a restart is needed.
 */
#include "storage/ui/AdministratorWindow.h"

#include "app/ui/Fields.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "app/ui/UserAdministrationPanel.h"
#include "storage/data_folder.h"
#include "storage/register_folder.h"
#include "storage/settings_store.h"
#include "storage/ui/AdministratorWidgets.h"
#include "storage/ui/CodesWindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

// The general page: the town hall's data, the users, the codes and listing models, the
// switches, the server and backup paths and the daily update.

namespace kadrela::storage {

using namespace admin_ui;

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
    // The stretch row below the last field keeps the labelled fields packed at the top instead of
    // spreading over the height of the user panel.
    townHall->setRowStretch(r, 1); // the fields keep together at the top
    // The town hall grid and the user panel share the width 3 to 5.
    top->addLayout(townHall, 3);
    m_users = new app::UserAdministrationPanel(m_session, page);
    top->addWidget(m_users, 5);
    layout->addLayout(top);

    auto *tools = new QHBoxLayout;
    auto *codes = new QPushButton(QStringLiteral("Coduri clasificare"), page);
    codes->setAutoDefault(false);
    connect(codes, &QPushButton::clicked, this, [this] {
        // Opened as a modal dialog that lasts only for the click.
        CodesWindow window(m_session, this);
        window.exec();
    });
    auto *models = new QPushButton(QStringLiteral("Modele de listare"), page);
    models->setAutoDefault(false);
    auto *modelsMenu = new QMenu(models);
    for (const ListingModel &model : listingModels()) {
        // The model is captured by value, so each menu action keeps its own entry after the loop
        // ends.
        modelsMenu->addAction(qs(model.caption), this, [this, model] {
            app::QtInteraction ui(this);
            app::runOperation(ui, "Modele de listare", [&] { openListingModel(ui, m_session.dataFolder(), model); });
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
        // Two check boxes per row: the fifth one, c = 4, lands in row 2, column 0.
        checks->addWidget(box, c / 2, c % 2);
        order << box;
        ++c;
    }
    layout->addSpacing(6);
    layout->addLayout(checks);

    auto *paths = new QGridLayout;
    // Makes one read-only row with a set button and a clear button. The new line edit is stored
    // through the edit reference into the member passed in, and the two buttons are returned for
    // the caller to connect.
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
    // The server field takes a connection string typed in (postgresql://...?schema=NAME);
    // "..." tests it, and asks for the shared folder when none is typed.
    m_serverPath->setReadOnly(false);
    // Unlike the backup field, the server field becomes editable after pathRow so that a
    // connection string can be typed.
    m_serverPath->setToolTip(QStringLiteral("Folderul bazei de date din retea (...), sau conexiunea la server: "
                                            "postgresql://server:port/baza?schema=NUME"));
    connect(setServer, &QPushButton::clicked, this, [this] {
        app::QtInteraction ui(this);
        // The field may end with the note that the server was unreachable.
        const QString shown = m_serverPath->text();
        // Everything from the first "  (" on is dropped, so only the typed path or connection
        // reaches chooseServerPath.
        const qsizetype note = shown.indexOf(QStringLiteral("  ("));
        const std::string typed = (note < 0 ? shown : shown.left(note)).toStdString();
        // When the path function asks for a restart, the program is ended here instead of going on
        // with the old connection.
        if (chooseServerPath(ui, m_session.registry, typed) == PathChange::RestartRequired)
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
        // The backup field is read-only, so it is refreshed from the stored setting after each
        // choose or clear.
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
    // These literal keys are the upper-cased object names, in the same form constantField uses.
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
        // The current text is passed as the starting folder. Cancelling leaves the field as it
        // was.
        const auto chosen = ui.chooseFolder("Indicati directorul DATA din RA 2010", folder->text().toStdString());
        if (!chosen)
            return;
        // Only a folder holding the register's tables is kept; any other is refused and cleared.
        if (auto checked = checkRegisterFolder(ui, *chosen))
            folder->setText(QString::fromStdU16String(checked->u16string()));
        else
            folder->clear();
    });
    update->addWidget(folderLabel, 1, 0);
    update->addWidget(folder, 1, 1);
    update->addWidget(chooseFolder, 1, 2);
    const SwitchDef *timeDef = switchOf("OraAuto");
    auto *timeLabel = new QLabel(timeDef ? qs(timeDef->label) : QString(), page);
    timeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *time = new QTimeEdit(page);
    time->setObjectName(QStringLiteral("OraAuto"));
    // Only hours and minutes are shown, so the seconds of the stored "HH:mm:ss" are not editable
    // here.
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    m_fields.insert(QStringLiteral("ORAAUTO"), time);
    update->addWidget(timeLabel, 2, 0);
    update->addWidget(time, 2, 1, Qt::AlignLeft);
    // The update inputs come last in the Enter order, after the path rows, whose buttons are not
    // in the list.
    order << autoBox << folder << time;
    layout->addSpacing(6);
    layout->addLayout(update);
    layout->addStretch(1);
    app::installEnterNavigation(page, order, m_savePage);
    return page;
}

} // namespace kadrela::storage
