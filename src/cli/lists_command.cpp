// kadrela-cli lists KIND [options] FILE
// Writes one of the lists made from the spreadsheet templates and prints its totals. The
// kinds register themselves (see list_kinds.h); this file only chooses among them.

#include "cli/list_kinds.h"

#include <algorithm>

namespace kadrela::cli {

std::vector<ListKind> &listKinds()
{
    static std::vector<ListKind> kinds;
    return kinds;
}

} // namespace kadrela::cli

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;

std::string kindNames()
{
    auto kinds = kadrela::cli::listKinds();
    std::sort(kinds.begin(), kinds.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    std::string names;
    for (const auto &kind : kinds)
        names += (names.empty() ? "" : "|") + kind.name;
    return names;
}

int runLists(const Context &context, const Args &args)
{
    if (args.empty())
        throw UsageError{"lists takes one of " + kindNames()};
    for (const auto &kind : kadrela::cli::listKinds()) {
        if (kind.name != args[0])
            continue;
        try {
            return kind.run(context, Args(args.begin() + 1, args.end()));
        } catch (const UsageError &e) {
            throw UsageError{e.message + "\nusage: kadrela-cli lists " + kind.usage};
        }
    }
    throw UsageError{"unknown list " + args[0] + "; lists takes one of " + kindNames()};
}

const kadrela::cli::CommandRegistration listsRegistration{
    "lists", "lists KIND [options] FILE   (writes a list from its template and prints its totals; KIND: lists with no argument names them)",
    &runLists};

} // namespace
