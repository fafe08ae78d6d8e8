// kadrela-cli init — runs the start-up on the application folder (HOME): folders, the choice
// of the local or the shared database, missing tables, the upgrade of older tables, the daily
// maintenance and the settings, then reports what it did. Messages the start-up shows go to
// stderr; it asks no questions.

#include "base/registry.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/console_interaction.h"
#include "storage/interaction.h"
#include "storage/startup.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
namespace storage = kadrela::storage;

using kadrela::cli::ConsoleInteraction;

std::string joined(const std::vector<std::string> &items)
{
    std::string out;
    for (const auto &i : items)
        out += (out.empty() ? "" : ", ") + i;
    return out.empty() ? "-" : out;
}

int runInit(const Context &context, const Args &args)
{
    const kadrela::cli::Arguments o(args, {});
    ConsoleInteraction ui(context, o);
    kadrela::base::Registry registry;
    storage::SettingsStore settings;
    const auto r = storage::runStartup(context.home, registry, ui, settings);

    std::cout << storage::VersionText << "\n";
    std::cout << "data folder: " << r.folders.data.string() << (r.folders.isShared() ? " (shared)" : " (local)") << "\n";
    if (r.serverRejected)
        std::cout << "shared database rejected: " << r.serverPath << "\n";
    if (r.transactionsRecovered)
        std::cout << "interrupted transactions recovered: " << r.transactionsRecovered << "\n";
    for (const std::string &kept : r.journalsKept)
        std::cout << "transaction journal left alone: " << kept << "\n";
    std::cout << "tables created: " << joined(r.tablesCreated) << "\n";
    std::cout << "templates written: " << joined(r.templatesWritten) << "\n";
    std::cout << "schema upgrade: " << joined(r.upgradeSteps) << "\n";
    std::cout << "first start of the day: " << (r.firstStartOfDay ? "yes" : "no") << "\n";
    std::cout << "administration lock: " << (settings.adminLocked() ? "on" : "off") << "\n";
    if (r.datoriiPacked)
        std::cout << "packed: Datorii.dbf\n";
    if (!r.tablesPacked.empty())
        std::cout << "daily packing: " << joined(r.tablesPacked) << "\n";
    if (r.localityFileWritten)
        std::cout << "Sate.lst written\n";
    if (r.orphanRowsDeleted)
        std::cout << "orphan rows deleted: " << r.orphanRowsDeleted << "\n";
    if (!r.counters.empty()) {
        std::cout << "counters:";
        for (const auto &[key, value] : r.counters)
            std::cout << " " << key << "=" << value;
        std::cout << "\n";
    }
    if (!r.folders.isShared()) // the household table is looked at only on a local database
        std::cout << "households: " << (r.householdsEmpty ? "none" : "present") << "\n";
    std::cout << "localities: " << joined(r.localities) << "\n";
    if (!r.completed) {
        std::cerr << "start-up ended early: " << r.error << "\n";
        return 1;
    }
    return 0;
}

const kadrela::cli::CommandRegistration initRegistration{
    "init", "init   (start-up of HOME: folders, tables, upgrade, daily maintenance, settings)", &runInit};

} // namespace
