#include "collections/claim_add.h"

#include "base/decimal.h"
#include "base/identifiers.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "storage/schema.h"
#include "storage/settings_store.h"

namespace kadrela::collections {

int64_t reductionPercent(int64_t current, int64_t arrears, int64_t reduction)
{
    const int64_t whole = current + arrears;
    if (whole == 0)
        return 0;
    return (base::Decimal::fromInt(reduction) / base::Decimal::fromInt(whole) * base::Decimal::fromInt(100))
               .truncated()
               .scaled()
           / base::Decimal::kScale;
}

std::optional<int64_t> addClaim(const std::filesystem::path &dataDir, const reg::Household &household,
                                const ClaimInput &input, storage::Interaction &ui)
{
    if (input.current > 0 && input.arrears > 0) {
        ui.fieldProblem("Reducere", "Nu puteti adauga si Curent si Restanta simultan!");
        return std::nullopt;
    }
    if (!(input.arrears != 0 || input.reduction != 0 || input.current > 0)) {
        ui.error("Adaugare creanta", "Nu ati trecut nici o suma!");
        return std::nullopt;
    }
    const std::string docjus = base::Squeeze(input.docjus);
    const int64_t iddat = base::IdentifierAllocator(storage::settingsIniPath(dataDir)).allocate("SERVER", "IDDAT");
    const auto n = [](int64_t v) { return std::to_string(v); };
    engine::Database().execute(
        "INSERT INTO " + base::quoteSql(storage::tablePath(dataDir, "Datorii.dbf"))
        + " (IDDAT, DINDATA, SATUL, ROL, IDGOS, GRUPA, DENUM, DOCJUS, NR, SUMA, REST, REDUC, UM, CANT, REDUCP, SCUTIT,"
          " TIP, SUMA2, RESTINI) VALUES ("
        + n(iddat) + ", " + base::quoteSql(input.date.toString()) + ", " + base::quoteSql(household.satul) + ", "
        + base::quoteSql(household.rol) + ", " + n(household.idgos) + ", " + base::quoteSql(input.claim) + ", "
        + base::quoteSql(input.claim) + ", " + base::quoteSql(docjus) + ", " + n(input.number) + ", "
        + n(input.current) + ", " + n(input.arrears) + ", " + n(input.reduction) + ", \"buc\", 1, "
        + n(reductionPercent(input.current, input.arrears, input.reduction)) + ", 0, \"M\", " + n(input.current)
        + ", " + n(input.arrears) + ")");
    return iddat;
}

} // namespace kadrela::collections
