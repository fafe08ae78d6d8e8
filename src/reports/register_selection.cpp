/*
 * Builds a SELECT on Gospodar from optional conditions joined by AND, reads each household, and
 * sorts the result by locality with Romanian collation and then by roll with rollBefore.
 * personTypeFromChoice maps a window or command-line choice to the TIP text that the type
 * condition compares against.
 */
#include "reports/register_selection.h"

#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "reports/template_list_writer.h"
#include "storage/schema.h"

#include <algorithm>
#include <cmath>

namespace kadrela::reports {

std::vector<RegisterHousehold> registerHouseholds(const std::filesystem::path &dataDir,
                                                  const RegisterSelection &selection)
{
    // Each filter that is set adds one parenthesized clause; with none, the query has no WHERE.
    std::vector<std::string> conditions;
    if (selection.locality)
        conditions.push_back("(SATUL=" + base::quoteSql(*selection.locality) + ")");
    if (selection.personType)
        conditions.push_back("(TIP=" + base::quoteSql(*selection.personType) + ")");
    // The interval is applied to the roll read as a number, never compared as text.
    if (selection.firstRol != 0 || selection.lastRol != 0)
        conditions.push_back("((CAST(ROL AS FLOAT)>=" + std::to_string(selection.firstRol)
                             + ") AND (CAST(ROL AS FLOAT)<=" + std::to_string(selection.lastRol)
                             + ") OR (CAST(ROL AS FLOAT) IS NULL))");
    // In the roll clause, AND binds tighter than OR, so a roll whose CAST gives NULL passes
    // whatever the interval.
    std::string sql = "SELECT IDGOS, SATUL, ROL, NUMEP, TIP FROM "
                      + base::quoteSql(storage::tablePath(dataDir, "Gospodar.dbf"));
    // Example: a locality and a type give " WHERE (SATUL=...) AND (TIP=...)".
    for (size_t i = 0; i < conditions.size(); ++i)
        sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    auto rs = engine::Database().query(sql);
    std::vector<RegisterHousehold> out;
    // IDGOS arrives as a double and is rounded to the nearest integer.
    for (rs.first(); !rs.eof(); rs.next())
        out.push_back({static_cast<int64_t>(std::llround(rs.number("IDGOS"))), rs.text("SATUL"), rs.text("ROL"),
                       rs.text("NUMEP"), rs.text("TIP")});
    std::stable_sort(out.begin(), out.end(), [](const RegisterHousehold &a, const RegisterHousehold &b) {
        // compareRomanian orders localities by Romanian collation, unlike the byte comparison used
        // for PSI / Paza.
        if (a.satul != b.satul)
            return base::compareRomanian(a.satul, b.satul) < 0;
        return rollBefore(a.rol, b.rol);
    });
    return out;
}

std::optional<std::string> personTypeFromChoice(const std::optional<std::string> &choice)
{
    if (!choice)
        return std::nullopt;
    // The choice is trimmed and uppercased first, so " f " gives "FIZICA"; anything unmatched, "*
    // indiferent *" included, gives nothing.
    const std::string c = base::upperRomanian(base::trim(*choice));
    if (c == "FIZICA" || c == "F")
        return "FIZICA";
    if (c == "JURIDICA" || c == "J")
        return "JURIDICA";
    return std::nullopt;
}

} // namespace kadrela::reports
