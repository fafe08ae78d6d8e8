#pragma once
// The administration lock (ADMINBLOCAT): while it is on, nothing that changes stored data
// runs, in the windows or on the command line.

#include "storage/interaction.h"
#include "storage/settings_store.h"

#include <filesystem>
#include <string>

namespace kadrela::storage {

inline constexpr const char *kAdminLockedMessage = "Nu puteti modifica !\rAnuntati seful de retea sau lucrati la altceva!";

// Reads the lock as the data folder holds it now (another workstation may have set it since
// this one started); when it is on, says so under the title and returns true.
inline bool refusedUnderAdminLock(const std::filesystem::path &dataDir, Interaction &ui, const std::string &title)
{
    SettingsStore settings;
    settings.load(dataDir);
    if (!settings.adminLocked())
        return false;
    ui.error(title, kAdminLockedMessage);
    return true;
}

} // namespace kadrela::storage
