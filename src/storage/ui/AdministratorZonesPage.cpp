/*
 * Builds the zones page and manages its localities. The page holds the zone-page constants, which
 * are the defaults for a new locality, above a grid of localities with add, modify and delete
 * buttons. The grid's rows and m_localityIds are parallel: row i shows the locality whose id is
 * m_localityIds[i]. Each change runs through a LocalityDialog whose callback stores the typed
 * locality. The grid is then reloaded and reselects a locality by id, so the selection survives
 * the new row order.
 */
#include "storage/ui/AdministratorWindow.h"

#include "app/ui/Fields.h"
#include "app/ui/Grids.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "storage/localities.h"
#include "storage/settings_store.h"
#include "storage/ui/AdministratorWidgets.h"
#include "storage/ui/LocalityDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

// The zones page: the default zone and rank of a new locality, and the localities' grid
// with its add, modify and delete.

namespace kadrela::storage {

using namespace admin_ui;

QWidget *AdministratorWindow::buildZonesPage()
{
    // The page takes its headings from the second entry of adminPages(). The first heading titles
    // the page and the second, if present, titles the grid.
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
    // Only constants of the zones page get a row. Each label is the buddy of its field, and the
    // fields are collected in order for Enter navigation.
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
    // The empty third column absorbs spare width, keeping the fields next to their labels.
    defaults->setColumnStretch(2, 1);
    layout->addLayout(defaults);
    if (info.headings.size() > 1) {
        layout->addSpacing(8);
        layout->addWidget(headingLabel(qs(info.headings[1]), page, 1.05));
    }
    auto *row = new QHBoxLayout;
    m_localitiesGrid = new app::Grid(page);
    m_localitiesGrid->setObjectName(QStringLiteral("LocalitatiGrid"));
    // The model is parented to the window, not the page, so the window owns it along with
    // m_localitiesModel.
    m_localitiesModel = new app::RowsModel({QStringLiteral("Localitatea"), QStringLiteral("Zona"), QStringLiteral("Rangul")}, this);
    m_localitiesGrid->setModel(m_localitiesModel);
    m_localitiesGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The grid is at least ten default-height rows tall.
    m_localitiesGrid->setMinimumHeight(m_localitiesGrid->verticalHeader()->defaultSectionSize() * 10);
    row->addWidget(m_localitiesGrid, 1);
    auto *buttons = new QVBoxLayout;
    for (const char *caption : {"Adauga", "Modifica", "Sterge"}) {
        auto *b = new QPushButton(QString::fromLatin1(caption), page);
        b->setAutoDefault(false);
        buttons->addWidget(b);
        // The caption is also the key localityButton() looks buttons up by.
        m_localityButtons.insert(QString::fromLatin1(caption), b);
    }
    buttons->addStretch(1);
    row->addLayout(buttons);
    layout->addLayout(row, 1);
    connect(m_localityButtons.value(QStringLiteral("Adauga")), &QPushButton::clicked, this, &AdministratorWindow::addLocality);
    connect(m_localityButtons.value(QStringLiteral("Modifica")), &QPushButton::clicked, this,
            &AdministratorWindow::modifyLocality);
    // Double-clicking a row does the same as Modifica.
    connect(m_localitiesGrid, &QAbstractItemView::doubleClicked, this, &AdministratorWindow::modifyLocality);
    connect(m_localityButtons.value(QStringLiteral("Sterge")), &QPushButton::clicked, this,
            &AdministratorWindow::deleteLocality);
    // Enter moves through the default fields in order, and on the last one it presses "Salveaza
    // pagina".
    app::installEnterNavigation(page, order, m_savePage);
    return page;
}

QPushButton *AdministratorWindow::localityButton(const QString &caption) const
{
    return m_localityButtons.value(caption);
}

void AdministratorWindow::reloadLocalities(int64_t selectId)
{
    std::vector<QStringList> rows;
    m_localityIds.clear();
    int select = 0;
    app::QtInteraction ui(this);
    app::runOperation(ui, "Eroare", [&] {
        for (const Locality &l : listLocalities(m_session.dataFolder())) {
            // The row to select is the index the locality will take. For example, with ids 4, 7
            // and 9 and selectId 7, select becomes 1. With an id that is not found, or 0, the
            // first row is selected.
            if (l.id == selectId)
                select = int(rows.size());
            rows.push_back({qs(l.name), qs(l.zone), qs(l.rank)});
            m_localityIds.push_back(l.id);
        }
    });
    m_localitiesModel->setRows(std::move(rows));
    m_localitiesGrid->selectRow(select);
}

void AdministratorWindow::addLocality()
{
    SettingsStore shown = m_session.settings;
    // The preset zone and rank are read from the fields as they stand, even if not yet saved. Only
    // this local copy receives them; the session's settings are untouched.
    storeFields(shown); // the zone and rank preset as the page shows them now
    const std::filesystem::path data = m_session.dataFolder();
    int64_t stored = 0;
    LocalityDialog *dialogPtr = nullptr;
    // The callback needs the dialog as its message parent, but the dialog does not exist while its
    // own constructor arguments are built. dialogPtr is therefore filled right after construction
    // and is first read once exec() runs the callback.
    LocalityDialog dialog(QStringLiteral("Adaugare zona"), newLocality(shown), [&](const Locality &typed) {
        app::QtInteraction ui(dialogPtr);
        return app::runOperation(ui, "Eroare", [&] {
            const auto row = storage::addLocality(ui, data, typed);
            // stored stays 0 when no row comes back, and reloading then selects the first row.
            stored = row ? row->id : 0;
            return row.has_value();
        });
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
        // The locality to edit is rebuilt from the grid's shown texts (name, zone, rank) and the
        // id at the same position.
        current = Locality{m_localityIds[size_t(row)], shown[0].toStdString(), shown[1].toStdString(), shown[2].toStdString()};
    }
    if (!current) {
        app::QtInteraction ui(this);
        // With no row selected, storage::modifyLocality is still called with no locality, so it
        // can report the message itself.
        storage::modifyLocality(ui, data, std::nullopt); // "Nu aveti ce modifica!"
        return;
    }
    LocalityDialog *dialogPtr = nullptr;
    LocalityDialog dialog(QStringLiteral("Modificare zona"), *current, [&](const Locality &typed) {
        app::QtInteraction ui(dialogPtr);
        return app::runOperation(ui, "Eroare", [&] { return storage::modifyLocality(ui, data, typed).has_value(); });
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
    // With no row selected, an empty optional is passed, and storage::deleteLocality decides what
    // to report. The grid is only reloaded when the operation returns true.
    if (!app::runOperation(ui, "Eroare", [&] { return storage::deleteLocality(ui, m_session.dataFolder(), current); }))
        return;
    // The grid reopens on the row that followed the deleted one.
    const int64_t next = size_t(row + 1) < m_localityIds.size() ? m_localityIds[size_t(row + 1)]
                         : row > 0                              ? m_localityIds[size_t(row - 1)]
                                                                : 0;
    reloadLocalities(next);
}

} // namespace kadrela::storage
