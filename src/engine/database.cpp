#include "engine/database.h"

#include "engine/sql/executor.h"

namespace kadrela::engine {

ResultSet Database::query(std::string_view sql) const
{
    auto result = sql::executeQuery(sql);
    return ResultSet(std::move(result.names), std::move(result.cells));
}

int64_t Database::execute(std::string_view sql) const
{
    return sql::executeStatement(sql);
}

ResultSet Database::query(std::string_view sql, const std::vector<Value> &parameters) const
{
    auto result = sql::executeQuery(sql, &parameters);
    return ResultSet(std::move(result.names), std::move(result.cells));
}

int64_t Database::execute(std::string_view sql, const std::vector<Value> &parameters) const
{
    return sql::executeStatement(sql, &parameters);
}

int64_t Database::insertRows(std::string_view sql, const std::vector<std::vector<Value>> &rows) const
{
    return sql::executeInsertBatch(sql, rows);
}

} // namespace kadrela::engine
