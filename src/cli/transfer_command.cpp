// kadrela-cli transfer --all | --household IDGOS — the transfer to payment of the data
// folder's households: every household of every locality of the register's list, as the
// unattended run does it, or one household with the checks of its button. Prints the
// accepted and rejected counts; the messages a transfer shows go to stderr.

#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/console_interaction.h"
#include "engine/database.h"
#include "base/sql_quote.h"
#include "register/household_register.h"
#include "register/locality_list.h"
#include "register/patrimony_pages.h"
#include "register/transfer.h"
#include "storage/interaction.h"
#include "storage/schema.h"
#include "storage/settings_store.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace storage = kadrela::storage;
namespace reg = kadrela::reg;

using kadrela::cli::ConsoleInteraction;

int report(const reg::TransferCounts &counts, int64_t rowsWritten)
{
    std::cout << "accepted: " << counts.accepted << "\n";
    std::cout << "rejected: " << counts.rejected << "\n";
    std::cout << "rows written: " << rowsWritten << "\n";
    if (counts.busy) {
        // Each was named on stderr as it was met; the run is not complete.
        std::cerr << "left out, open at another workstation: " << counts.busy << "\n";
        return 1;
    }
    return 0;
}

int runTransfer(const Context &context, const Args &args)
{
    const kadrela::cli::Arguments o(args, {.values = {"--household"}, .flags = {"--all"}});
    const bool all = o.flag("--all");
    if (all == o.has("--household"))
        throw UsageError{"transfer takes --all or --household IDGOS"};
    const int64_t idgos = all ? 0 : o.household();

    const auto dataDir = kadrela::cli::requireDataFolder(context);
    ConsoleInteraction ui(context, o);
    storage::SettingsStore settings;
    settings.load(dataDir);
    if (all) {
        // The same run as the register window's "Adauga toata Localitatile la plata".
        const auto done = reg::transferWholeTown(dataDir, settings, ui, false);
        return report(done.counts, done.rowsWritten);
    }
    const reg::PatrimonyPages pages(dataDir, reg::pageDefaultsFrom(settings));
    reg::LocalityList localities = reg::LocalityList::build(dataDir);
    reg::HouseholdRegister registerWindow(dataDir, ui, localities, pages, settings.adminLocked());
    registerWindow.open();
    reg::Transfer transfer(dataDir, settings, pages, ui);

    auto rs = kadrela::engine::Database().query(
        "SELECT SATUL FROM " + kadrela::base::quoteSql(storage::tablePath(dataDir, "Gospodar.dbf"))
        + " WHERE IDGOS=" + std::to_string(idgos));
    if (rs.isEmpty()) {
        std::cerr << "no household " << idgos << "\n";
        return 1;
    }
    rs.first();
    registerWindow.chooseLocality(rs.text("SATUL"));
    if (!registerWindow.moveTo(idgos)) {
        std::cerr << "household " << idgos << " is not shown by the register\n";
        return 1;
    }
    reg::TransferCounts counts;
    if (transfer.addHousehold(registerWindow))
        counts.accepted = 1;
    else
        counts.rejected = 1;
    return report(counts, transfer.rowsWritten());
}

const kadrela::cli::CommandRegistration transferRegistration{
    "transfer", "transfer --all | --household IDGOS   (transfer to payment: assessment, arrears and balances)",
    &runTransfer};

} // namespace
