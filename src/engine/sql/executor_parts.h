#pragma once
// What the executor's files share. Each kind of statement runs in a file of its own:
// executor.cpp prepares a statement and hands it on by kind; SELECT runs in
// executor_select.cpp, INSERT, UPDATE and DELETE in executor_write.cpp, SELECTs kept bound
// between runs in bound_queries.cpp, table definitions and transactions in
// table_statements.cpp.

#include "engine/sql/ast.h"
#include "engine/sql/binder.h"
#include "engine/sql/executor.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::engine::sql {

class EvalContext;

// Rows a query produced, cell by cell in one block (one allocation for the whole result
// rather than one per row), with the values of ORDER BY expressions that are not output
// columns alongside.
struct Produced {
    size_t width = 0;
    size_t keyWidth = 0;
    size_t count = 0;
    std::vector<Value> cells;
    std::vector<Value> keys;

    const Value *row(size_t r) const { return cells.data() + r * width; }
};

// The rows of a bound SELECT, run once (executor_select.cpp).
Produced selectRows(const BoundSelect &bound);
QueryResult resultOf(const BoundSelect &bound);

// A SELECT bound against the tables' current contents and run: its rows, or only how many
// there are (executor_select.cpp).
QueryResult runSelect(SelectStmt &select);
int64_t countSelected(SelectStmt &select);

// Visits every row of a one-table scope (an UPDATE's or DELETE's table and its WHERE) that
// meets its conditions: row is the row in the table's contents, values evaluates the
// scope's expressions on it (executor_select.cpp).
void forEachMatchingRow(const BoundSelect &scope, const std::function<void(size_t row, const EvalContext &values)> &visit);

// The value of an expression bound in a scope without rows, as an INSERT's VALUES are
// (executor_select.cpp).
Value evaluateWithoutRows(const Expr &e, const BoundSelect &scope);

// INSERT, UPDATE and DELETE; each returns the rows it inserted, matched or deleted
// (executor_write.cpp). batch: the rows of values of an INSERT ... VALUES whose one row of
// literals and "?" marks (st.values) is the pattern of every row; each row gives the
// marks' values.
int64_t runInsert(InsertStmt &st, const std::vector<std::vector<Value>> *batch = nullptr);
int64_t runUpdate(UpdateStmt &st);
int64_t runDelete(DeleteStmt &st);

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
