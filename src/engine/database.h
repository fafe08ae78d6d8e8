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

namespace kadrela::engine {

class Database {
public:
    // Runs a SELECT and returns its rows. Throws Error.
    ResultSet query(std::string_view sql) const;
    // Runs INSERT, UPDATE, DELETE, CREATE TABLE, ALTER TABLE or DROP TABLE; returns the
    // number of rows inserted, changed or deleted (0 for the others). A SELECT runs and
    // returns its number of rows. Throws Error; a failed statement changes nothing.
    int64_t execute(std::string_view sql) const;
};

} // namespace kadrela::engine
