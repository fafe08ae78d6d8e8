/*
 * Builds one household's debit details from three tables, each read for its IDGOS only. Datorii
 * gives its claims that still carry a current or remaining amount. Debit gives every debit change,
 * with SUMAINI as the current amount. SoldCalc gives one line per group for the arrears carried
 * in, dated 1 January of the fiscal year. The list is then put in order.
 */
#include "collections/debit_details.h"

#include "engine/database.h"
#include "storage/quoted_table.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace kadrela::collections {

namespace {

// Rounds the stored number to the nearest whole value, with halves away from zero, so 12.5 gives
// 13 and -12.5 gives -13.
int64_t whole(const engine::ResultSet &rs, std::string_view field)
{
    return static_cast<int64_t>(std::llround(rs.number(field)));
}

} // namespace

std::vector<DebitDetail> debitDetails(const std::filesystem::path &dataDir, int64_t idgos, int fiscalYear)
{
    const engine::Database db;
    const std::string household = " WHERE IDGOS=" + std::to_string(idgos);
    std::vector<DebitDetail> out;

    auto claims = db.query("SELECT DINDATA, GRUPA, DENUM, DOCJUS, NR, SUMA2, RESTINI, CANT, UM FROM "
                           + storage::quotedTable(dataDir, "Datorii.dbf") + household);
    for (claims.first(); !claims.eof(); claims.next()) {
        const int64_t suma2 = whole(claims, "SUMA2"), restini = whole(claims, "RESTINI");
        // A claim with both SUMA2 and RESTINI at zero has nothing left to show, so it is skipped.
        if (suma2 == 0 && restini == 0)
            continue;
        // A quantity of 0 is shown as 1.
        const double cant = claims.number("CANT");
        out.push_back({claims.date("DINDATA").value_or(base::Date()), claims.text("GRUPA"), claims.text("DENUM"),
                       claims.text("DOCJUS"), whole(claims, "NR"), suma2, restini, cant == 0 ? 1.0 : cant,
                       claims.text("UM")});
    }
    auto debits = db.query("SELECT DINDATA, GRUPA, DENUM, DOCJUS, NR, SUMAINI FROM " + storage::quotedTable(dataDir, "Debit.dbf")
                           + household);
    for (debits.first(); !debits.eof(); debits.next())
        out.push_back({debits.date("DINDATA").value_or(base::Date()), debits.text("GRUPA"), debits.text("DENUM"),
                       debits.text("DOCJUS"), whole(debits, "NR"), whole(debits, "SUMAINI"), 0, 1.0, "-"});
    auto groups = db.query("SELECT GRUPA, DATORI, DEPOZI, SCUTIRE FROM " + storage::quotedTable(dataDir, "SoldCalc.dbf") + household);
    const base::Date newYear = *base::Date::parse("01.01." + std::to_string(fiscalYear));
    for (groups.first(); !groups.eof(); groups.next()) {
        // The arrears still owed, for example DATORI 500, DEPOZI 200 and SCUTIRE 100 leave 200. A
        // zero result adds no line, and a negative one is kept.
        const int64_t left = whole(groups, "DATORI") - whole(groups, "DEPOZI") - whole(groups, "SCUTIRE");
        if (left != 0)
            out.push_back({newYear, groups.text("GRUPA"), "*** Lista Ramasite", "", 0, 0, left, 1.0, "-"});
    }
    // A stable sort, so among equal group, name and date the read order holds: claims, then debit
    // changes, then arrears lines.
    std::stable_sort(out.begin(), out.end(), [](const DebitDetail &a, const DebitDetail &b) {
        return std::tie(a.grupa, a.denum, a.dindata) < std::tie(b.grupa, b.denum, b.dindata);
    });
    return out;
}

} // namespace kadrela::collections
