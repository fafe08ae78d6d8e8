/*
 * Suggests the next roll number: the MAX of ROL cast to float over Gospodar.dbf, plus one when
 * that maximum is a whole 32-bit value, and 1 otherwise.
 */
#include "register/roll_suggestion.h"

#include "base/sql_quote.h"
#include "engine/database.h"
#include "engine/error.h"

#include <cmath>
#include <limits>

namespace kadrela::reg {

int64_t rollSuggestionFrom(std::optional<double> maximum)
{
    int64_t whole = 0;
    // For example, 41.0 gives 42, while 41.5, NaN or 3e9 give 1.
    if (maximum && std::isfinite(*maximum) && std::trunc(*maximum) == *maximum
        && *maximum >= std::numeric_limits<int32_t>::min() && *maximum <= std::numeric_limits<int32_t>::max())
        whole = static_cast<int64_t>(*maximum);
    return whole + 1;
}

std::string suggestRoll(const std::filesystem::path &dataDir)
{
    std::optional<double> maximum;
    try {
        engine::Database db;
        auto rs = db.query("SELECT MAX(CAST(ROL AS FLOAT)) AS ROLMAX\nFROM "
                           + base::quoteSql((dataDir / "Gospodar.dbf").string()));
        rs.first();
        // An empty table or a NULL maximum leaves maximum unset, so the suggestion is 1.
        if (!rs.isEmpty() && !rs.isNull("ROLMAX"))
            maximum = rs.number("ROLMAX");
    } catch (const engine::Error &) {
        // A failed query leaves no maximum: the suggestion is 1.
    }
    return std::to_string(rollSuggestionFrom(maximum));
}

} // namespace kadrela::reg
