#pragma once
// The lists of `kadrela-cli lists KIND ...`. Each family of lists lives in its own file of
// this folder and registers its kinds with a static ListKindRegistration, as commands do
// (see command.h):
//
//     static const ListKindRegistration reg{"summary", "summary [--date D] FILE", &runSummary};
//
// The function receives the arguments after KIND.

#include "cli/command.h"

namespace kadrela::cli {

struct ListKind {
    std::string name;
    std::string usage;
    CommandFn run;
};

std::vector<ListKind> &listKinds();

struct ListKindRegistration {
    ListKindRegistration(std::string name, std::string usage, CommandFn run)
    {
        listKinds().push_back(ListKind{std::move(name), std::move(usage), run});
    }
};

} // namespace kadrela::cli
