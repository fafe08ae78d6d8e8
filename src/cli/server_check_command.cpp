// kadrela-cli server check CONNECTION [--against DATADIR]
//
// What the connection's schema holds: one line per table with its rows and whether its
// columns are the fields the program declares for it (same names in the same order, same
// types and widths), then the program's tables the schema lacks, then the files kept beside
// the tables (settings, users, localities, templates) with their sizes. With --against,
// also compares the schema with a data folder as an import does (rows and the sum of every
// numeric field per table, the files byte for byte). Exit 1 when something does not match.

#include "cli/arguments.h"
#include "cli/server_commands.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/select_translation.h"
#include "engine/server/server_files.h"
#include "storage/server_schema.h"

#include <iostream>

namespace kadrela::cli {

int runServerCheck(const Context &, const Args &args)
{
    const Arguments o(args, {.values = {"--against"}, .minWords = 1, .maxWords = 1});
    const std::string connectionString = o.words().front();
    const std::string against = o.text("--against", "");

    engine::server::Connection connection(connectionString);
    const storage::ServerSchemaCheck check = storage::checkServerSchema(connection);
    std::cout << "TABLE\tROWS\tSTATE\n";
    for (const auto &table : check.tables) {
        std::string state = table.state;
        if (!table.rowOrder)
            state += "; rows in no kept order (no column " + std::string(engine::server::kRowOrderColumn)
                     + "): the program numbers them in the server's order when it attaches the schema";
        std::cout << table.name << "\t" << (table.rows >= 0 ? std::to_string(table.rows) : "") << "\t" << state << "\n";
    }
    const bool matches = check.matches;
    std::cout << (matches ? "The schema " + check.schema + " matches the program's tables\n"
                          : "The schema " + check.schema + " does not match the program's tables\n");

    std::cout << "FILE\tBYTES\n";
    for (const auto &file : engine::server::schemaFiles(connection))
        std::cout << file.name << "\t" << file.bytes.size() << "\n";
    bool sameAsFolder = true;
    if (!against.empty()) {
        const auto folder = std::filesystem::absolute(against);
        const auto differences = engine::server::compareWithDataFolder(connection, folder);
        const auto fileDifferences = engine::server::compareFilesWithFolder(connection, folder);
        for (const auto *list : {&differences, &fileDifferences})
            for (const auto &difference : *list)
                std::cout << "differs: " << difference << "\n";
        sameAsFolder = differences.empty() && fileDifferences.empty();
        if (differences.empty())
            std::cout << "The schema holds the same rows and sums as " << against << "\n";
        if (fileDifferences.empty())
            std::cout << "The schema holds the same files as " << against << "\n";
    }
    return matches && sameAsFolder ? 0 : 1;
}

} // namespace kadrela::cli
