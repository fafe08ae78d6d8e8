// kadrela-cli server import DATADIR CONNECTION
//
// Creates the connection's schema and copies every .dbf table of DATADIR into it, and the
// files beside them (settings, users, localities, templates), in one transaction, then
// compares row counts and the sum of every numeric field per table, and the files byte for
// byte, before committing: on any difference nothing stays on the server. Prints the tables
// copied as TABLE, FILE, ROWS.

#include "cli/arguments.h"
#include "cli/server_commands.h"
#include "engine/server/dbase_transfer.h"

#include <iostream>

namespace kadrela::cli {

int runServerImport(const Context &, const Args &args)
{
    const Arguments o(args, {.minWords = 2, .maxWords = 2});
    engine::server::Connection connection(o.words()[1]);
    const auto tables = engine::server::importDataFolder(connection, std::filesystem::absolute(o.words()[0]));
    std::cout << "TABLE\tFILE\tROWS\n";
    for (const auto &table : tables)
        std::cout << table.name << "\t" << table.fileName << "\t" << table.rows << "\n";
    return 0;
}

} // namespace kadrela::cli
