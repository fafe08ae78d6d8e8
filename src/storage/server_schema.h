#pragma once
// What a server schema holds beside the tables this program declares: each of the
// schema's tables with its rows and whether its columns are the program's fields (same
// names in the same order, same types and widths), and the program's tables it lacks.
// The administrator's choice of a server and `kadrela-cli server check` both tell it.

#include <cstdint>
#include <string>
#include <vector>

namespace kadrela::engine::server {
class Connection;
}

namespace kadrela::storage {

struct ServerTableState {
    std::string name;  // in the schema ("gospodar")
    int64_t rows = -1; // -1 for a table of the program the schema lacks
    // "ok", "missing", "not a table of the program", or the first way its columns differ
    // from the program's fields.
    std::string state;
    // False for a table imported before the schema kept its rows' order: the program numbers
    // its rows in the server's order when it attaches the schema.
    bool rowOrder = true;
};

struct ServerSchemaCheck {
    std::string schema;
    std::vector<ServerTableState> tables; // the schema's by name, then the missing ones
    bool matches = true; // every table of the program there with its fields
    // The lines that keep it from matching.
    std::vector<std::string> differences() const;
};

// Reads the schema of connection. Error (engine::Error) when it does not exist.
ServerSchemaCheck checkServerSchema(engine::server::Connection &connection);

} // namespace kadrela::storage
