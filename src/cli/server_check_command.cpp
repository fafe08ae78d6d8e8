// kadrela-cli server check CONNECTION [--against DATADIR]
//
// What the connection's schema holds: one line per table with its rows and whether its
// columns are the fields the program declares for it (same names in the same order, same
// types and widths), then the program's tables the schema lacks, then the files kept beside
// the tables (settings, users, localities, templates) with their sizes. With --against,
// also compares the schema with a data folder as an import does (rows and the sum of every
// numeric field per table, the files byte for byte). Exit 1 when something does not match.

#include "base/ascii_case.h"
#include "cli/arguments.h"
#include "cli/server_commands.h"
#include "engine/maintenance.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/select_translation.h"
#include "engine/server/server_files.h"
#include "storage/schema.h"

#include <algorithm>
#include <cctype>
#include <iostream>

namespace kadrela::cli {

namespace {

using base::lowerAscii;

std::string tableNameOf(const std::string &fileName)
{
    return lowerAscii(std::filesystem::path(fileName).stem().string());
}

// A number column is as wide as the dBase field that holds the declared DECIMAL(p,s).
bool sameField(const engine::FieldInfo &column, const storage::FieldDef &declared)
{
    const int width = declared.type == 'N' ? engine::decimalFieldWidth(declared.length, declared.decimals) : declared.length;
    return lowerAscii(column.name) == lowerAscii(declared.name) && column.type == declared.type
           && column.length == width && column.decimals == declared.decimals;
}

// "ok", or the first way the columns differ from the program's fields.
std::string columnsState(const engine::server::ServerTable &table, const storage::TableDef &declared)
{
    const size_t common = std::min(table.fields.size(), declared.fields.size());
    for (size_t i = 0; i < common; ++i)
        if (!sameField(table.fields[i], declared.fields[i]))
            return "column " + std::to_string(i + 1) + " is " + lowerAscii(table.fields[i].name) + " "
                   + table.columnTypes[i] + ", the program declares " + storage::fieldDeclaration(declared.fields[i]);
    if (table.fields.size() > common)
        return "column " + lowerAscii(table.fields[common].name) + " is not a field of the program";
    if (declared.fields.size() > common)
        return "no column for the program's field " + storage::fieldDeclaration(declared.fields[common]);
    return "ok";
}

} // namespace

int runServerCheck(const Context &, const Args &args)
{
    const Arguments o(args, {.values = {"--against"}, .minWords = 1, .maxWords = 1});
    const std::string connectionString = o.words().front();
    const std::string against = o.text("--against", "");

    engine::server::Connection connection(connectionString);
    const auto tables = engine::server::schemaTables(connection);
    bool matches = true;
    std::cout << "TABLE\tROWS\tSTATE\n";
    for (const auto &table : tables) {
        const storage::TableDef *declared = storage::findTable(table.name + ".dbf");
        std::string state = declared ? columnsState(table, *declared) : "not a table of the program";
        matches = matches && (!declared || state == "ok");
        if (!table.rowOrder)
            state += "; rows in no kept order (no column " + std::string(engine::server::kRowOrderColumn)
                     + "): the program numbers them in the server's order when it attaches the schema";
        std::cout << table.name << "\t" << table.rows << "\t" << state << "\n";
    }
    for (const auto &declared : storage::permanentTables()) {
        const std::string name = tableNameOf(declared.fileName);
        if (std::none_of(tables.begin(), tables.end(), [&](const auto &t) { return t.name == name; })) {
            matches = false;
            std::cout << name << "\t\tmissing\n";
        }
    }
    std::cout << (matches ? "The schema " + connection.schema() + " matches the program's tables\n"
                          : "The schema " + connection.schema() + " does not match the program's tables\n");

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
