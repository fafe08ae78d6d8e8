#pragma once
// The permanent tables of the data folder as data: file name and fields in order, and the
// CREATE TABLE statement that makes each one. Start-up creates the missing tables from this
// list, the upgrade steps compare older files against it, and the tests read the created
// files back with an independent dBase reader to check them field by field.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::storage {

struct FieldDef {
    std::string name;
    char type = 'C'; // 'C' CHAR(n), 'N' DECIMAL(p,s), 'D' DATE
    int length = 0;  // n of CHAR, p of DECIMAL, 8 for DATE
    int decimals = 0;
};

struct TableDef {
    std::string fileName; // as written when the table is created ("DefZone.DBF", "CONFIRM.dbf")
    std::vector<FieldDef> fields;

    const FieldDef *field(std::string_view name) const; // case-insensitive; nullptr when absent
};

// Every permanent table in the order start-up creates them: Ini.dbf and CODCL.dbf first,
// then DefZone.DBF, Gospodar.dbf, the page tables and the rest, SomDet.dbf, and last our
// audit journal Jurnal.dbf.
const std::vector<TableDef> &permanentTables();

// The table of that file name (matched without regard to case), or nullptr.
const TableDef *findTable(std::string_view fileName);

// Digits of the whole-lei amount fields of the tables (DECIMAL(11,0)): 9,999,999,999 lei
// and its negative. Working tables declare their amounts with the same precision.
inline constexpr int kMoneyDigits = 11;

// The width of the field in the dBase file: DECIMAL(p,s) takes one place more for the
// point when s > 0.
int storedWidth(const FieldDef &field);

// "IDGOS DECIMAL(10,0)", "SATUL CHAR(32)", "DINDATA DATE".
std::string fieldDeclaration(const FieldDef &field);

// The path the statements use for a table of the data folder.
std::string tablePath(const std::filesystem::path &dataDir, std::string_view fileName);

// Whether the data folder has the table: its file, or for a folder whose tables are on a
// server, the schema's table.
bool tableExists(const std::filesystem::path &dataDir, std::string_view fileName);

// CREATE TABLE "{data}/File.dbf" (F1 TYPE, F2 TYPE, ...)
std::string createTableStatement(const std::filesystem::path &dataDir, const TableDef &table);

} // namespace kadrela::storage
