#pragma once
// The administration lock (ADMINBLOCAT) on the command line: while it is on, the commands
// that write stored data refuse (exit 1, nothing written).

#include "cli/command.h"
#include "storage/admin_lock.h"

#include <string>

namespace kadrela::cli {

// Shows the refusal and returns true when the lock is on; nothing has been written then.
inline bool refusedUnderAdminLock(const Context &context, storage::Interaction &ui, const std::string &title)
{
    return storage::refusedUnderAdminLock(context.dataDir(), ui, title);
}

} // namespace kadrela::cli
