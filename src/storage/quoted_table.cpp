/*
 * Quotes a table's path for SQL, spelling a schema table as the schema does and any other name as
 * given.
 */
#include "storage/quoted_table.h"

#include "base/sql_quote.h"
#include "storage/schema.h"

namespace kadrela::storage {

std::string quotedTable(const std::filesystem::path &dataDir, std::string_view fileName)
{
    const TableDef *def = findTable(fileName);
    return base::quoteSql(tablePath(dataDir, def ? std::string_view(def->fileName) : fileName));
}

} // namespace kadrela::storage
