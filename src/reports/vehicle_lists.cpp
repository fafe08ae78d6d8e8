/*
 * Reads the vehicle and heavy-vehicle data with SQL joins on the household table and writes them
 * through the template list writer. vehicleList and writeVehicleList give one row per vehicle and
 * count distinct owners. heavyVehicleOwners groups the transport tax lines per household and tax
 * roll, and writeHeavyVehicles sums them into the owner, vehicle and tax totals. Both readers
 * stable-sort by roll, so rows with equal rolls keep their earlier order.
 */
#include "reports/vehicle_lists.h"

#include "engine/database.h"
#include "storage/quoted_table.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace kadrela::reports {

namespace {

int64_t whole(const engine::ResultSet &rs, std::string_view field)
{
    return static_cast<int64_t>(std::llround(rs.number(field)));
}

} // namespace

std::vector<VehicleRow> vehicleList(const std::filesystem::path &dataDir)
{
    // This is an inner join, so a vehicle whose IDGOS matches no household is left out.
    auto rs = engine::Database().query("SELECT A.NRDOS, A.MARCA, A.CAPACIT, B.ROL, B.NUMEP, B.CNP, B.SATUL, B.ADRESA FROM "
                                       + storage::quotedTable(dataDir, "AutoDet.dbf") + " A, " + storage::quotedTable(dataDir, "Gospodar.dbf")
                                       + " B WHERE A.IDGOS=B.IDGOS");
    std::vector<VehicleRow> out;
    for (rs.first(); !rs.eof(); rs.next())
        out.push_back({rs.text("NRDOS"), rs.text("MARCA"), whole(rs, "CAPACIT"), rs.text("ROL"), rs.text("NUMEP"),
                       rs.text("CNP"), rs.text("SATUL"), rs.text("ADRESA")});
    std::stable_sort(out.begin(), out.end(), [](const VehicleRow &a, const VehicleRow &b) { return rollBefore(a.rol, b.rol); });
    return out;
}

ListTotals writeVehicleList(const ListContext &c, const std::vector<VehicleRow> &rows, const std::filesystem::path &file,
                            const ListProgress &progress)
{
    std::vector<std::vector<FieldValue>> values;
    // Owners are counted once per (locality, roll, name). For example, two vehicles of one
    // household give Autovehicule 2 and Proprietari 1.
    std::set<std::tuple<std::string, std::string, std::string>> owners;
    for (const auto &r : rows) {
        values.push_back({r.nrdos, r.marca, static_cast<double>(r.capacit), r.rol, r.numep, r.cnp, r.satul, r.adresa});
        owners.emplace(r.satul, r.rol, r.numep);
    }
    // The check lets a progress without a window pass; no maximum is set then.
    if (progress.ui)
        progress.ui->progressSetMaximum(static_cast<int>(values.size()));
    // The column names follow the order in which each row's values were pushed, and the two must
    // stay aligned.
    MemoryRows source({"NRDOS", "MARCA", "CAPACIT", "ROL", "NUMEP", "CNP", "SATUL", "ADRESA"}, std::move(values));
    writeTemplateList(c, "LISTAAUTO", {}, source, file, progress);
    return {file, {{"Autovehicule", static_cast<int64_t>(rows.size())}, {"Proprietari", static_cast<int64_t>(owners.size())}}};
}

std::vector<HeavyVehicleOwner> heavyVehicleOwners(const std::filesystem::path &dataDir)
{
    auto rs = engine::Database().query(
        "SELECT A.ROL, A.NUMEP, A.TIP, B.ROL AS DROL, B.CANT, B.SUMA2 FROM " + storage::quotedTable(dataDir, "Gospodar.dbf") + " A, "
        + storage::quotedTable(dataDir, "Datorii.dbf")
        + " B WHERE A.IDGOS=B.IDGOS AND (B.GRUPA=\"Impozit pe mijloace de transport\") AND (B.DENUM LIKE \"Vehicule %\")"
          " AND (B.SUMA2>0)");
    // Grouped as the county council counts them: by the household's roll, name and person
    // type and the roll the tax line carries.
    std::map<std::tuple<std::string, std::string, std::string, std::string>, HeavyVehicleOwner> owners;
    for (rs.first(); !rs.eof(); rs.next()) {
        const std::string rol = rs.text("ROL"), numep = rs.text("NUMEP"), tip = rs.text("TIP");
        // try_emplace builds an owner only for a new key, so later lines with the same key add to
        // the first one. DROL is part of the key but is not stored, so one household with two tax
        // rolls gives two rows.
        HeavyVehicleOwner &o = owners.try_emplace({rol, numep, tip, rs.text("DROL")}, HeavyVehicleOwner{rol, numep, tip})
                                   .first->second;
        o.vehicles += rs.number("CANT");
        // Each tax line is rounded before it is summed. For example, 10.4 and 10.4 give 20, where
        // rounding the sum would give 21.
        o.tax += whole(rs, "SUMA2");
    }
    std::vector<HeavyVehicleOwner> out;
    for (auto &entry : owners)
        out.push_back(std::move(entry.second));
    // The map is ordered by the string tuple, so owners with rolls that rollBefore treats as equal
    // keep the order of name, type and tax roll.
    std::stable_sort(out.begin(), out.end(),
                     [](const HeavyVehicleOwner &a, const HeavyVehicleOwner &b) { return rollBefore(a.rol, b.rol); });
    return out;
}

ListTotals writeHeavyVehicles(const ListContext &c, const std::vector<HeavyVehicleOwner> &rows,
                              const std::filesystem::path &file)
{
    std::vector<std::vector<FieldValue>> values;
    double vehicles = 0;
    int64_t tax = 0;
    for (const auto &r : rows) {
        values.push_back({r.rol, r.numep, r.tip, r.vehicles, lei(r.tax)});
        vehicles += r.vehicles;
        tax += r.tax;
    }
    MemoryRows source({"ROL", "NUMEP", "TIP", "NRX", "IMP"}, std::move(values));
    writeTemplateList(c, "PESTE12", {{"#UAT", "U.A.T. " + townHallName(c.dataDir)}}, source, file);
    return {file,
            {{"Proprietari", static_cast<int64_t>(rows.size())},
             {"Autovehicule", static_cast<int64_t>(std::llround(vehicles))},
             {"Impozit", tax}}};
}

} // namespace kadrela::reports
