#pragma once
// Moving a data folder's dBase tables to a server schema and back.
//
// A table of the folder becomes a table of the schema named after its file without
// ".dbf", in lower case ("Gospodar.dbf" -> gospodar), with its fields as columns of the
// same meaning (see columnType) in the same order, lower case too; the file name as it
// was is the table's comment, so an export writes the same names back. Numeric fields
// are checked by their sums at their own number of decimals, so a changed digit anywhere
// in a column shows.

#include "engine/field_info.h"
#include "engine/server/server_connection.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kadrela::engine::server {

struct ServerTable {
    std::string name;     // in the schema ("gospodar")
    std::string fileName; // the dBase file it is written back as ("Gospodar.dbf")
    std::vector<FieldInfo> fields; // type '?' for a column no dBase field holds
    std::vector<std::string> columnTypes; // as the server declares them ("numeric(10,0)")
    int64_t rows = 0;
    bool rowOrder = false; // the table keeps its rows' order (kRowOrderColumn)
};

// The schema's table of the series' next numbers (kept by the program, not a dBase
// table: left out of the schema's tables, of the comparison and of the export; so is the
// table of the files, server_files.h).
inline constexpr const char *kNumbersTable = "kadrela_numere";

// Creates the table of a dBase file (fileName "Jurnal.dbf" -> jurnal) in the connection's
// schema, with the columns the import declares.
void createTable(Connection &connection, const std::string &fileName, const std::vector<FieldInfo> &fields);
// Adds and drops columns of table (a name without ".dbf") in one statement: all or none.
// An added field is made as createTable makes it, after the others.
void alterTable(Connection &connection, const std::string &table, const std::vector<FieldInfo> &add,
                const std::vector<std::string> &drop);

// The schema has no table of that name.
class MissingServerTable : public Error {
public:
    using Error::Error;
};

// The fields of one table of the connection's schema, as in ServerTable, and a last one of
// type '#' when the table keeps its rows' order (kRowOrderColumn). MissingServerTable when
// the schema has no such table.
std::vector<FieldInfo> tableFields(Connection &connection, const std::string &table);

// The tables of the connection's schema by name, with their fields and row counts. Error
// when the schema does not exist.
std::vector<ServerTable> schemaTables(Connection &connection);

// Gives every table of the connection's schema that lacks it (a schema imported before the
// program kept its rows' order) the rows' order column, numbered in the order the server
// holds the rows, which an export writes them in; in one transaction, one process at a
// time. Returns the tables changed.
std::vector<std::string> addRowOrder(Connection &connection);

// Gives the connection's schema the indexes a household's work reads through (keyIndexes)
// that it lacks: a schema imported before the import made them, or a table made anew. One
// query when none is missing; otherwise in one transaction, one process at a time (a
// town's Datorii of 100,000 households takes a minute). Returns the indexes made, as
// "table.column".
std::vector<std::string> addKeyIndexes(Connection &connection);

// Creates the schema and copies every .dbf table of the folder into it, and the files
// beside them (server_files.h: importFolderFiles), in one transaction, then compares the
// server's tables and files with the folder (compareWithDataFolder, compareFilesWithFolder)
// before the commit. Error, with nothing left on the server, when the schema exists
// already, a table or file cannot be read or stored, or the comparison finds a difference.
// Returns the tables copied.
std::vector<ServerTable> importDataFolder(Connection &connection, const std::filesystem::path &dataDir);

// What differs between the folder's tables and the schema's: a table on one side only,
// another number of rows, another sum of a numeric field, another field list. Empty when
// they agree.
std::vector<std::string> compareWithDataFolder(Connection &connection, const std::filesystem::path &dataDir);

// Writes every table of the schema as a dBase file into dataDir (made when missing), with
// the fields the columns stand for and the rows in the server's stored order, and every
// file the schema keeps (schemaFiles), all read in one snapshot of the server. Error, with
// no file written, when one of the files exists already or a column has a type no dBase
// field holds; a failure part-way removes the files written so far. Returns the files
// written.
std::vector<std::filesystem::path> exportSchema(Connection &connection, const std::filesystem::path &dataDir);

} // namespace kadrela::engine::server
