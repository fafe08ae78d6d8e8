#pragma once
// The cashier's desk as the commands balance and collect open it: the data folder's
// settings, the collector of --user and one household on the calculation date.

#include "base/date.h"
#include "cli/admin_lock.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "collections/collection.h"
#include "storage/schema.h"
#include "storage/journal.h"
#include "storage/settings_store.h"
#include "storage/startup.h"
#include "storage/users.h"

#include <memory>
#include <stdexcept>

namespace kadrela::cli {

inline base::Date dateArgument(const std::string &text)
{
    const auto d = base::Date::parse(text);
    if (!d)
        throw UsageError{"not a date dd.MM.yyyy: " + text};
    return *d;
}

// The desk open on the household, or null after the refusal was shown (another
// workstation has it open). lock: hold the household as the collection window does.
inline std::unique_ptr<collections::CollectionDesk> openDesk(const Context &context, storage::Interaction &ui,
                                                             int64_t idgos, base::Date date, bool lock)
{
    const auto dataDir = context.dataDir();
    if (!storage::tableExists(dataDir, "Gospodar.dbf"))
        throw std::runtime_error("no household table in " + dataDir.string() + " (run kadrela-cli init first)");
    storage::SettingsStore settings;
    settings.load(dataDir);
    collections::Collector collector{context.user, ""};
    const storage::UsersFile users(dataDir);
    if (users.exists()) {
        bool found = false;
        for (const auto &u : users.read())
            if (u.name == context.user) {
                collector.identity = u.identity;
                found = true;
                break;
            }
        if (!found)
            throw std::runtime_error("no user " + context.user + " in " + users.path().string());
    }
    collections::DeskSettings desk{settings.switches.bonus50, settings.switches.reductionLegal};
    auto out = std::make_unique<collections::CollectionDesk>(dataDir, context.home, storage::FiscalYear, desk,
                                                             collector, ui);
    storage::setJournalUser(context.user);
    if (!out->open(idgos, date, lock))
        return nullptr;
    return out;
}

} // namespace kadrela::cli
