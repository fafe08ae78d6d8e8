/*
 * Lists the vehicle details of one household, read only. reg::readOnlyListColumns gives both the
 * headings and the fields read from each record, so the columns always line up. The data is read
 * in the constructor through reg::VehicleDetails limited to the household, and m_opened records
 * whether that read succeeded.
 */
#include "collections/ui/VehicleDetailsListWindow.h"

#include "app/ui/Grids.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "collections/ui/HistoryLists.h"
#include "register/vehicle_details.h"

namespace kadrela::collections::ui {

namespace {

QString qs(const std::string &s) { return QString::fromStdString(s); }

} // namespace

VehicleDetailsListWindow::VehicleDetailsListWindow(app::Session &session, int64_t idgos, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Detalii Auto"));
    QStringList captions;
    for (const auto &c : reg::readOnlyListColumns())
        captions << QString::fromLatin1(c.heading.data(), static_cast<qsizetype>(c.heading.size()));
    m_rows = new app::RowsModel(captions, this);
    layOutReadOnlyList(this, m_rows, QStringLiteral("AutoDet"));
    resize(900, 400);

    // Messages go to the parent when there is one, since this dialog is not shown yet while it is
    // being built.
    app::QtInteraction ui(parent ? parent : this);
    std::vector<QStringList> rows;
    m_opened = app::runOperation(ui, "Detalii Auto", [&] {
        // The list the register's vehicle page shows, restricted to the household.
        reg::VehicleDetails details(session.dataFolder(), ui);
        details.showHousehold(idgos);
        engine::ResultSet &rs = details.list();
        // Walks the result from its first record until eof, one grid row per record.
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
