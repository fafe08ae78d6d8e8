// kadrela-cli garnishment --household IDGOS --kind aip|aferent
// The garnishment address (Data/AIP.rtf) or its annex (Data/Aferent.rtf) for a taxpayer.

#include "cli/command.h"
#include "cli/arguments.h"
#include "cli/console_interaction.h"
#include "documents/confirmations.h"
#include "storage/settings_store.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace documents = kadrela::documents;

// The --kind value is checked before the data folder is looked at, so a wrong kind is a usage
// error even where no data folder exists.
int runGarnishment(const Context &context, const Args &args)
{
    const kadrela::cli::Arguments o(args, {.values = {"--household", "--kind"}});
    const int64_t idgos = o.household();
    const std::string kind = o.requiredText("--kind");
    if (kind != "aip" && kind != "aferent")
        throw UsageError{"--kind is aip or aferent"};
    const auto dataDir = kadrela::cli::requireDataFolder(context);
    kadrela::cli::ConsoleInteraction ui(context, o);
    const auto taxpayer = documents::findTaxpayer(dataDir, idgos);
    // A missing household is a runtime error, not a usage error.
    if (!taxpayer)
        throw std::runtime_error("no household " + std::to_string(idgos));
    kadrela::storage::SettingsStore settings;
    settings.load(dataDir);
    // The kind picks the template in Data: "aip" picks AIP.rtf, and "aferent" picks Aferent.rtf.
    // An empty result from printGarnishment gives exit code 1.
    const auto out = documents::printGarnishment(ui, dataDir, context.home, settings,
                                                 kind == "aip" ? "AIP.rtf" : "Aferent.rtf", *taxpayer);
    return out ? 0 : 1;
}

const kadrela::cli::CommandRegistration garnishmentRegistration{
    "garnishment", "garnishment --household IDGOS --kind aip|aferent   (garnishment address or its annex)",
    &runGarnishment};

} // namespace
