// kadrela-cli server export CONNECTION DATADIR
//
// Writes every table of the connection's schema into DATADIR as a dBase file, with the
// fields its columns stand for, and the files kept beside them as they were imported (the
// settings file with its counters where they stand), all read in one snapshot of the
// server. Refuses, writing nothing, when one of the files exists already. Prints the files
// written.

#include "cli/arguments.h"
#include "cli/server_commands.h"
#include "engine/server/dbase_transfer.h"

#include <iostream>

namespace kadrela::cli {

int runServerExport(const Context &, const Args &args)
{
    const Arguments o(args, {.minWords = 2, .maxWords = 2});
    engine::server::Connection connection(o.words()[0]);
    for (const auto &path : engine::server::exportSchema(connection, std::filesystem::absolute(o.words()[1])))
        std::cout << path.string() << "\n";
    return 0;
}

} // namespace kadrela::cli
