/*
 * Compares the tables of a server schema with the program's permanent tables. checkServerSchema
 * takes each table the schema reports, looks it up among the program's tables by its name plus
 * ".dbf", and compares its columns position by position through columnsState and sameField. It
 * then appends every program table the schema lacks as "missing". Only tables of the program count
 * against matches, and differences() later turns the failing states into readable lines.
 */
#include "storage/server_schema.h"

#include "base/ascii_case.h"
#include "engine/maintenance.h"
#include "engine/server/dbase_transfer.h"
#include "storage/schema.h"

#include <algorithm>
#include <filesystem>

namespace kadrela::storage {

namespace {

using base::lowerAscii;

// The schema's name for a table file is its stem in lower case, so "DefZone.DBF" becomes
// "defzone".
std::string tableNameOf(const std::string &fileName)
{
    return lowerAscii(std::filesystem::path(fileName).stem().string());
}

// A number column is as wide as the dBase field that holds the declared DECIMAL(p,s).
bool sameField(const engine::FieldInfo &column, const FieldDef &declared)
{
    // A DECIMAL is compared with the dBase width its precision and scale need, not with the
    // precision itself; character and date fields compare their declared length directly.
    const int width = declared.type == 'N' ? engine::decimalFieldWidth(declared.length, declared.decimals) : declared.length;
    return lowerAscii(column.name) == lowerAscii(declared.name) && column.type == declared.type
           && column.length == width && column.decimals == declared.decimals;
}

// "ok", or the first way the columns differ from the program's fields.
std::string columnsState(const engine::server::ServerTable &table, const TableDef &declared)
{
    // Only the first difference is reported. Positions up to the shorter list are checked first,
    // then an extra column, then a missing field. Example: three matching columns against four
    // declared fields gives "no column for the program's field" with the fourth field's
    // declaration.
    const size_t common = std::min(table.fields.size(), declared.fields.size());
    for (size_t i = 0; i < common; ++i)
        if (!sameField(table.fields[i], declared.fields[i]))
            return "column " + std::to_string(i + 1) + " is " + lowerAscii(table.fields[i].name) + " "
                   + table.columnTypes[i] + ", the program declares " + fieldDeclaration(declared.fields[i]);
    if (table.fields.size() > common)
        return "column " + lowerAscii(table.fields[common].name) + " is not a field of the program";
    if (declared.fields.size() > common)
        return "no column for the program's field " + fieldDeclaration(declared.fields[common]);
    return "ok";
}

} // namespace

std::vector<std::string> ServerSchemaCheck::differences() const
{
    std::vector<std::string> lines;
    // Foreign tables stay in the list for display, but they are not differences.
    for (const auto &table : tables)
        if (table.state != "ok" && table.state != "not a table of the program")
            lines.push_back(table.name + ": " + table.state);
    return lines;
}

ServerSchemaCheck checkServerSchema(engine::server::Connection &connection)
{
    ServerSchemaCheck check;
    check.schema = connection.schema();
    const auto tables = engine::server::schemaTables(connection);
    for (const auto &table : tables) {
        // findTable ignores case, so the schema's "gospodar" finds the program's Gospodar.dbf.
        const TableDef *declared = findTable(table.name + ".dbf");
        ServerTableState state{table.name, table.rows, declared ? columnsState(table, *declared) : "not a table of the program",
                               table.rowOrder};
        // A table that is not the program's leaves matches as it was; a declared table must be
        // "ok".
        check.matches = check.matches && (!declared || state.state == "ok");
        check.tables.push_back(std::move(state));
    }
    for (const auto &declared : permanentTables()) {
        const std::string name = tableNameOf(declared.fileName);
        // A missing table is added with rows -1, and rowOrder keeps its default.
        if (std::none_of(tables.begin(), tables.end(), [&](const auto &t) { return t.name == name; })) {
            check.matches = false;
            check.tables.push_back({name, -1, "missing"});
        }
    }
    return check;
}

} // namespace kadrela::storage
