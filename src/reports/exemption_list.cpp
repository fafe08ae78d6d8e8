/*
 * Lists the households whose record grants at least one tax exemption. It writes them into the
 * SCUTIRI template, one row per household with an X under each exemption held, and returns the
 * household count followed by the count for each column.
 */
#include "reports/exemption_list.h"

#include "base/sql_quote.h"
#include "engine/database.h"
#include "storage/schema.h"

#include <algorithm>

namespace kadrela::reports {

std::vector<ExemptionRow> exemptedHouseholds(const std::filesystem::path &dataDir)
{
    // A household is kept when any of the four flags equals DA or SCTE is above 0; the same tests
    // set the row's booleans.
    auto rs = engine::Database().query(
        "SELECT SATUL, ROL, NUMEP, SCCLAD, SCCC, SCTI, SCAUTO, SCTE FROM "
        + base::quoteSql(storage::tablePath(dataDir, "Gospodar.dbf"))
        + " WHERE SCCLAD=\"DA\" OR SCCC=\"DA\" OR SCTI=\"DA\" OR SCAUTO=\"DA\" OR SCTE>0");
    std::vector<ExemptionRow> out;
    for (rs.first(); !rs.eof(); rs.next())
        out.push_back({rs.text("SATUL"), rs.text("ROL"), rs.text("NUMEP"), rs.text("SCCLAD") == "DA", rs.text("SCCC") == "DA",
                       rs.text("SCTI") == "DA", rs.text("SCAUTO") == "DA", rs.number("SCTE") > 0});
    // The sort is stable, so households with the same roll keep the order in which the query
    // returned them.
    std::stable_sort(out.begin(), out.end(), [](const ExemptionRow &a, const ExemptionRow &b) { return rollBefore(a.rol, b.rol); });
    return out;
}

ListTotals writeExemptionList(const ListContext &c, const std::vector<ExemptionRow> &rows, const std::filesystem::path &file)
{
    auto x = [](bool on) { return FieldValue{std::string(on ? "X" : "")}; };
    std::vector<std::vector<FieldValue>> values;
    // One counter per column, in the order buildings, yards, intravilan, vehicles, extravilan,
    // matching A1 to A5 and the totals returned below.
    int64_t counts[5] = {};
    for (const auto &r : rows) {
        values.push_back({r.satul, r.rol, r.numep, x(r.buildings), x(r.yards), x(r.intravilan), x(r.vehicles), x(r.extravilan)});
        const bool flags[5] = {r.buildings, r.yards, r.intravilan, r.vehicles, r.extravilan};
        for (int k = 0; k < 5; ++k)
            counts[k] += flags[k] ? 1 : 0;
    }
    MemoryRows source({"SATUL", "ROL", "NUMEP", "A1", "A2", "A3", "A4", "A5"}, std::move(values));
    writeTemplateList(c, "SCUTIRI", {}, source, file);
    return {file,
            {{"Gospodarii", static_cast<int64_t>(rows.size())},
             {"Cladiri", counts[0]},
             {"Curti constructii", counts[1]},
             {"Teren intravilan", counts[2]},
             {"Auto", counts[3]},
             {"Teren extravilan", counts[4]}}};
}

} // namespace kadrela::reports
