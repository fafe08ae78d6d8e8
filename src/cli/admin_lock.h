#pragma once
// The administration lock (ADMINBLOCAT) on the command line: while it is on, the commands
// that write the desk's documents, the register and the numbered documents refuse.

#include "cli/command.h"
#include "storage/interaction.h"
#include "storage/settings_store.h"

#include <string>

namespace kadrela::cli {

// Shows the refusal and returns true when the lock is on; nothing has been written then.
inline bool refusedUnderAdminLock(const Context &context, storage::Interaction &ui, const std::string &title)
{
    storage::SettingsStore settings;
    settings.load(context.dataDir());
    if (!settings.adminLocked())
        return false;
    ui.error(title, "Nu puteti modifica !\rAnuntati seful de retea sau lucrati la altceva!");
    return true;
}

} // namespace kadrela::cli
