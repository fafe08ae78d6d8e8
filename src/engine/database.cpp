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

} // namespace kadrela::engine
