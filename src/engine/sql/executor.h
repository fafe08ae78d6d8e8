#pragma once
// Runs statements: SELECT into a materialised result, INSERT/UPDATE/DELETE through the
// table store's writer (conditions evaluated on the contents read under the write lock),
// CREATE/ALTER/DROP TABLE through the store.

#include "engine/sql/ast.h"
#include "engine/storage/table_store.h"
#include "engine/value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::engine::sql {

// Rows of a query, row after row, names.size() cells each.
struct QueryResult {
    std::vector<std::string> names;
    std::vector<Value> cells;
};

// Runs a SELECT. Throws Error for any other statement or a failure. parameters: the
// values of the statement's "?" marks, in order.
QueryResult executeQuery(std::string_view sql, const std::vector<Value> *parameters = nullptr);

// Runs any statement; returns the number of rows inserted, changed, deleted or selected
// (0 for CREATE, ALTER and DROP).
int64_t executeStatement(std::string_view sql, const std::vector<Value> *parameters = nullptr);

// Runs an INSERT ... VALUES (...) of one row of literals and "?" marks once for every row
// of values, as one statement (one write of the table); returns the rows inserted.
int64_t executeInsertBatch(std::string_view sql, const std::vector<std::vector<Value>> &rows);

// The dBase fields of a CREATE TABLE's columns. Error for a name or size a field cannot
// have, or a name given twice.
std::vector<FieldInfo> fieldsOf(const std::vector<ColumnDef> &columns);

} // namespace kadrela::engine::sql
