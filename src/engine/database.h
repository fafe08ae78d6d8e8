#pragma once
// The engine's front door: statements as text, tables named by full path in double
// quotes. Cheap to construct; the table cache behind it is process-wide.
//
//     Database db;
//     ResultSet rs = db.query("SELECT IDGOS, ROL FROM \"" + path + "\" WHERE SATUL=" + base::quoteSql(sat));
//     db.execute("DELETE FROM \"" + path + "\" WHERE IDGOS=" + std::to_string(id));

#include "engine/result_set.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace kadrela::engine {

class Database {
public:
    // Runs a SELECT and returns its rows. Throws Error.
    ResultSet query(std::string_view sql) const;
    // Runs INSERT, UPDATE, DELETE, CREATE TABLE, ALTER TABLE or DROP TABLE; returns the
    // number of rows inserted, changed or deleted (0 for the others). A SELECT runs and
    // returns its number of rows. Throws Error; a failed statement changes nothing.
    int64_t execute(std::string_view sql) const;

    // The same with values given apart from the text: each "?" of the statement stands for
    // the next value, as a literal of that value would (a text as a quoted text, a date as
    // a date). The text stays the same from call to call, so it is parsed once.
    ResultSet query(std::string_view sql, const std::vector<Value> &parameters) const;
    int64_t execute(std::string_view sql, const std::vector<Value> &parameters) const;

    // An INSERT ... VALUES (...) of one row with "?" marks, run for every row of values as
    // one statement: all rows are appended in one write of the table, or none when one of
    // them fails. Returns the number of rows inserted.
    //
    //     db.insertRows("INSERT INTO \"" + path + "\" (IDGOS, ROL) VALUES (?, ?)",
    //                   {{Value::number(1), Value::text("12")}, {Value::number(2), Value::text("13")}});
    int64_t insertRows(std::string_view sql, const std::vector<std::vector<Value>> &rows) const;
};

} // namespace kadrela::engine
