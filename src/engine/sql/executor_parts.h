#pragma once
// What the executor's files share. Each kind of statement runs in a file of its own:
// SELECT and the writes in executor.cpp, SELECTs kept bound between runs in
// bound_queries.cpp, table definitions and transactions in table_statements.cpp.

#include "engine/sql/ast.h"
#include "engine/sql/binder.h"
#include "engine/sql/executor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::engine::sql {

// The rows of a bound SELECT, run once (executor.cpp).
QueryResult resultOf(const BoundSelect &bound);

// A SELECT with "?" marks whose binding is kept between runs of the same text with other
// values of the same types (bound_queries.cpp).
QueryResult runQueryKeepingBinding(std::string_view sql, const std::vector<Value> &parameters);

// Error "Table does not exist: ..." naming position when it is not 0 (table_statements.cpp).
void requireTable(const std::string &path, size_t position);

// CREATE, ALTER and DROP TABLE (refused inside a transaction), and BEGIN TRANSACTION,
// COMMIT and ROLLBACK for the thread's later statements (table_statements.cpp).
int64_t runCreate(const CreateStmt &s);
int64_t runAlter(const AlterStmt &s);
int64_t runDrop(const DropStmt &s);
int64_t runTransactionStatement(const TransactionStmt &s);

} // namespace kadrela::engine::sql
