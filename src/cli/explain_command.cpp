// kadrela-cli explain --household IDGOS — the household's assessment line by line: the
// page values each line used, the constants by name and value, the factors, the rounding,
// the exemptions and reductions, and the amounts the transfer writes. Nothing is written
// (but a page row the household lacks is created, as viewing the page does).

#include "base/sql_quote.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "engine/database.h"
#include "register/assessment_explanation.h"
#include "register/household_record.h"
#include "register/patrimony_pages.h"
#include "storage/schema.h"
#include "storage/settings_store.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
namespace storage = kadrela::storage;
namespace reg = kadrela::reg;

int runExplain(const Context &context, const Args &args)
{
    const kadrela::cli::Arguments o(args, {.values = {"--household"}});
    const int64_t idgos = o.household();
    const auto dataDir = kadrela::cli::requireDataFolder(context);
    auto rs = kadrela::engine::Database().query("SELECT * FROM "
                                                + kadrela::base::quoteSql(storage::tablePath(dataDir, "Gospodar.dbf"))
                                                + " WHERE IDGOS=" + std::to_string(idgos));
    if (rs.isEmpty()) {
        std::cerr << "no household " << idgos << "\n";
        return 1;
    }
    rs.first();
    const reg::Household household = reg::Household::fromRow(rs);
    storage::SettingsStore settings;
    settings.load(dataDir);
    const reg::PatrimonyPages pages(dataDir, reg::pageDefaultsFrom(settings));
    std::cout << reg::explainAssessment(dataDir, settings, pages, household).text();
    return 0;
}

const kadrela::cli::CommandRegistration explainRegistration{
    "explain", "explain --household IDGOS   (the household's assessment line by line, as the transfer computes it)",
    &runExplain};

} // namespace
