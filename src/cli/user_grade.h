#pragma once
// The grade of --user, read from the users file; an administrator when there is no users
// file (a data folder made by init before any user was added).

#include "cli/command.h"
#include "storage/users.h"

#include <stdexcept>
#include <utility>

namespace kadrela::cli {

inline std::pair<std::string, storage::Grade> userWithGrade(const Context &context)
{
    const storage::UsersFile users(context.dataDir());
    if (!users.exists())
        return {context.user, storage::Grade::Admin};
    for (const auto &u : users.read())
        if (u.name == context.user)
            return {u.name, u.grade()};
    throw std::runtime_error("no user " + context.user + " in " + users.path().string());
}

} // namespace kadrela::cli
