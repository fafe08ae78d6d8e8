/*
 * Hands out new record identifiers from the counters under section SERVER of the data folder's
 * settings file, building a fresh base::IdentifierAllocator for each call.
 */
#include "register/identifiers.h"

#include "base/identifiers.h"
#include "storage/settings_store.h"

namespace kadrela::reg {

int64_t allocateIdentifier(const std::filesystem::path &dataDir, std::string_view key)
{
    return base::IdentifierAllocator(storage::settingsIniPath(dataDir)).allocate("SERVER", key);
}

int64_t allocateIdentifiers(const std::filesystem::path &dataDir, std::string_view key, int64_t count)
{
    return base::IdentifierAllocator(storage::settingsIniPath(dataDir)).allocate("SERVER", key, count);
}

} // namespace kadrela::reg
