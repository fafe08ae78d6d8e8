// kadrela-cli server import DATADIR CONNECTION
// kadrela-cli server export CONNECTION DATADIR
// kadrela-cli server check CONNECTION [--against DATADIR]
//
// CONNECTION is postgresql://host:port/database?schema=NAME or libpq's key=value form
// with schema=NAME; the town's tables live in that schema.

#include "cli/server_commands.h"

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;

int runServer(const Context &context, const Args &args)
{
    if (args.empty())
        throw kadrela::cli::UsageError{"expected import, export or check"};
    const Args rest(args.begin() + 1, args.end());
    if (args[0] == "import")
        return kadrela::cli::runServerImport(context, rest);
    if (args[0] == "export")
        return kadrela::cli::runServerExport(context, rest);
    if (args[0] == "check")
        return kadrela::cli::runServerCheck(context, rest);
    throw kadrela::cli::UsageError{"unknown action " + args[0]};
}

const kadrela::cli::CommandRegistration registration{
    "server", "server import DATADIR CONNECTION | export CONNECTION DATADIR | check CONNECTION [--against DATADIR]",
    &runServer};

} // namespace
