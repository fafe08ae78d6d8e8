#pragma once
// The SQLite side of the benchmarks that measure the engine beside it.

#include <sqlite3.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// Runs one or more statements on db, throwing with SQLite's message and the statement.
inline void sqliteExec(sqlite3 *db, const std::string &sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string m = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error("sqlite: " + m + " in " + sql);
    }
}

// The database file `to` made anew with `copies` copies of the table of the database
// `from`, copy k's columns named like an identifier counter (IDGOS, IDDAT ...) moved by k
// times the counter, as the copies of a replicated town move them; then indexed on IDGOS.
inline void copySqliteTableShifted(const std::filesystem::path &from, const std::string &table,
                                   const std::map<std::string, int64_t> &counters, int copies,
                                   const std::filesystem::path &to)
{
    std::filesystem::remove(to);
    sqlite3 *lite = nullptr;
    sqlite3_open(to.c_str(), &lite);
    std::string fromText;
    for (char c : from.string())
        fromText += c == '\'' ? std::string("''") : std::string(1, c);
    sqliteExec(lite, "ATTACH '" + fromText + "' AS small");
    std::vector<std::string> names;
    sqlite3_stmt *info = nullptr;
    sqlite3_prepare_v2(lite, ("PRAGMA small.table_info(" + table + ")").c_str(), -1, &info, nullptr);
    while (sqlite3_step(info) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(info, 1)));
    sqlite3_finalize(info);
    if (names.empty())
        throw std::runtime_error("sqlite: no table " + table + " in " + from.string());
    sqliteExec(lite, "CREATE TABLE " + table + " AS SELECT * FROM small." + table + " WHERE 0");
    sqliteExec(lite, "BEGIN");
    for (int k = 0; k < copies; ++k) {
        std::string columns;
        for (const std::string &name : names) {
            std::string upper = name;
            for (char &c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const auto shift = counters.find(upper);
            columns += (columns.empty() ? "" : ", ") + name;
            if (shift != counters.end())
                columns += " + " + std::to_string(shift->second * k);
        }
        sqliteExec(lite, "INSERT INTO " + table + " SELECT " + columns + " FROM small." + table);
    }
    sqliteExec(lite, "COMMIT");
    sqliteExec(lite, "CREATE INDEX " + table + "Idgos ON " + table + " (IDGOS)");
    sqlite3_close(lite);
}

// A fresh process's read of one household's rows of Datorii through the index on IDGOS
// (the child the benchmarks start beside the program's): 0 when it read some.
inline int readHouseholdRows(const char *database, const char *household)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(database, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 1;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM Datorii WHERE IDGOS=?", -1, &st, nullptr);
    sqlite3_bind_double(st, 1, std::atof(household));
    double sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            sum += static_cast<double>(sqlite3_column_bytes(st, c));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return sum > 0 ? 0 : 1;
}
