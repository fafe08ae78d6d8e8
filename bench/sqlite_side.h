#pragma once
// The SQLite side of the benchmarks that measure the engine beside it.

#include <sqlite3.h>

#include <stdexcept>
#include <string>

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
