#include "engine/database.h"

#include "engine/server/server_backend.h"
#include "engine/sql/executor.h"

namespace kadrela::engine {

// Each statement goes to the backend of the tables it names: the server when a data folder
// is attached to a schema (server/server_backend.h), else the embedded engine. Without an
// attached folder the choice is one load of a counter.

ResultSet Database::query(std::string_view sql) const
{
    if (server::anyFolderAttached())
        if (auto result = server::queryOnServer(sql, nullptr))
            return std::move(*result);
    auto result = sql::executeQuery(sql);
    return ResultSet(std::move(result.names), std::move(result.cells));
}

int64_t Database::execute(std::string_view sql) const
{
    if (server::anyFolderAttached())
        if (auto changed = server::executeOnServer(sql, nullptr))
            return *changed;
    return sql::executeStatement(sql);
}

ResultSet Database::query(std::string_view sql, const std::vector<Value> &parameters) const
{
    if (server::anyFolderAttached())
        if (auto result = server::queryOnServer(sql, &parameters))
            return std::move(*result);
    auto result = sql::executeQuery(sql, &parameters);
    return ResultSet(std::move(result.names), std::move(result.cells));
}

int64_t Database::execute(std::string_view sql, const std::vector<Value> &parameters) const
{
    if (server::anyFolderAttached())
        if (auto changed = server::executeOnServer(sql, &parameters))
            return *changed;
    return sql::executeStatement(sql, &parameters);
}

int64_t Database::insertRows(std::string_view sql, const std::vector<std::vector<Value>> &rows) const
{
    if (server::anyFolderAttached())
        if (auto inserted = server::insertRowsOnServer(sql, rows))
            return *inserted;
    return sql::executeInsertBatch(sql, rows);
}

} // namespace kadrela::engine
