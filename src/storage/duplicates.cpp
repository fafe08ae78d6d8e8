#include "storage/duplicates.h"

#include "base/sql_quote.h"
#include "storage/schema.h"

namespace kadrela::storage {

namespace {

engine::ResultSet countPerRoll(engine::Database &db, const std::filesystem::path &dataFolder, const char *table, const char *condition)
{
    engine::ResultSet rs = db.query(std::string("SELECT ROL, Count(*) AS NR FROM ") + base::quoteSql(tablePath(dataFolder, table))
                                    + " WHERE " + condition + " GROUP BY ROL ORDER BY ROL");
    rs.setFilter("NR<>1");
    rs.first();
    return rs;
}

} // namespace

engine::ResultSet duplicateDebtsQuery(engine::Database &db, const std::filesystem::path &dataFolder)
{
    return countPerRoll(db, dataFolder, "Datorii.dbf", "DENUM=\"Vapoare\"");
}

engine::ResultSet duplicateBalancesQuery(engine::Database &db, const std::filesystem::path &dataFolder)
{
    return countPerRoll(db, dataFolder, "SoldCalc.dbf", "GRUPA=\"Impozit pe cladiri\"");
}

std::vector<DuplicateRoll> duplicateRolls(engine::ResultSet rs)
{
    std::vector<DuplicateRoll> out;
    for (rs.first(); !rs.eof(); rs.next())
        out.push_back({rs.text("ROL"), static_cast<int>(rs.number("NR"))});
    return out;
}

std::string rollFilter(std::string_view rol)
{
    if (rol.empty())
        return "";
    // A quote inside the roll is doubled so that it stays part of the value.
    std::string value;
    for (char c : rol) {
        value += c;
        if (c == '\'')
            value += '\'';
    }
    return "(ROL='" + value + "')";
}

} // namespace kadrela::storage
