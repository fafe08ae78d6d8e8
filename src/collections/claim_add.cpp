/*
 * Adds a tax or fine from the cashier's desk: the register inserts the Datorii row, and then
 * REDUCP is written on it as the reduction's whole percentage of current plus arrears.
 */
#include "collections/claim_add.h"

#include "base/decimal.h"
#include "base/sql_quote.h"
#include "collections/lei.h"
#include "engine/database.h"
#include "storage/schema.h"

namespace kadrela::collections {

// Current 200, arrears 100 and reduction 25 give 25 / 300 × 100 = 8.33..., which is truncated to 8
// before lei() takes it. A zero sum returns 0 rather than dividing.
int64_t reductionPercent(int64_t current, int64_t arrears, int64_t reduction)
{
    const int64_t whole = current + arrears;
    if (whole == 0)
        return 0;
    return lei((base::Decimal::fromInt(reduction) / base::Decimal::fromInt(whole) * base::Decimal::fromInt(100))
                   .truncated());
}

std::optional<int64_t> addDeskClaim(const std::filesystem::path &dataDir, const reg::ClaimHousehold &household,
                                    reg::ClaimForm &form, storage::Interaction &ui)
{
    const auto iddat = reg::addClaim(dataDir, ui, household, form);
    if (!iddat)
        return std::nullopt;
    // REDUCP is written only when the percentage is not 0, so a claim without a reduction keeps
    // the value the insert gave it.
    const int64_t percent = reductionPercent(lei(form.current), lei(form.arrears), lei(form.reduction));
    if (percent != 0)
        engine::Database().execute("UPDATE " + base::quoteSql(storage::tablePath(dataDir, "Datorii.dbf"))
                                   + " SET REDUCP=" + std::to_string(percent) + " WHERE IDDAT=" + std::to_string(*iddat));
    return iddat;
}

} // namespace kadrela::collections
