// The executor's door: a statement's tree is prepared (reused by shape or text when it can
// be) and run by its kind; a failure ends the thread's transaction before it is reported.

#include "engine/sql/executor.h"
#include "engine/sql/executor_parts.h"

#include "engine/error.h"
#include "engine/sql/statement_cache.h"
#include "engine/transaction.h"

#include <type_traits>
#include <variant>

namespace kadrela::engine::sql {

namespace {

// The statement's own copy of its syntax tree, reused from an earlier statement of the
// same shape when there was one, with the values of its "?" marks.
Statement prepare(std::string_view sql, const std::vector<Value> *parameters)
{
    return parseReused(sql, parameters);
}

QueryResult runQuery(Statement st)
{
    auto *select = std::get_if<SelectStmt>(&st);
    if (!select)
        throw Error("Not a SELECT statement: a query must begin with SELECT");
    return runSelect(*select);
}

int64_t runStatement(Statement st)
{
    return std::visit(
        [&](auto &s) -> int64_t {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, SelectStmt>) {
                return countSelected(s);
            } else if constexpr (std::is_same_v<T, InsertStmt>) {
                return runInsert(s);
            } else if constexpr (std::is_same_v<T, UpdateStmt>) {
                return runUpdate(s);
            } else if constexpr (std::is_same_v<T, DeleteStmt>) {
                return runDelete(s);
            } else if constexpr (std::is_same_v<T, TransactionStmt>) {
                return runTransactionStatement(s);
            } else if constexpr (std::is_same_v<T, CreateStmt>) {
                return runCreate(s);
            } else if constexpr (std::is_same_v<T, AlterStmt>) {
                return runAlter(s);
            } else {
                return runDrop(s);
            }
        },
        st);
}

} // namespace

QueryResult executeQuery(std::string_view sql, const std::vector<Value> *parameters)
{
    try {
        if (parameters && !parameters->empty())
            return runQueryKeepingBinding(sql, *parameters);
        return runQuery(prepare(sql, parameters));
    } catch (const Error &e) {
        Transaction::abortCurrent(e.what());
        throw;
    }
}

int64_t executeStatement(std::string_view sql, const std::vector<Value> *parameters)
{
    try {
        return runStatement(prepare(sql, parameters));
    } catch (const Error &e) {
        Transaction::abortCurrent(e.what());
        throw;
    }
}

int64_t executeInsertBatch(std::string_view sql, const std::vector<std::vector<Value>> &rows)
{
    try {
        Statement st = parseInsertBatch(sql, rows);
        return runInsert(std::get<InsertStmt>(st), &rows);
    } catch (const Error &e) {
        Transaction::abortCurrent(e.what());
        throw;
    }
}

} // namespace kadrela::engine::sql
