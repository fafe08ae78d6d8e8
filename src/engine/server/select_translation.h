#pragma once
// Our SELECT's syntax tree as PostgreSQL text for a town's schema, with the same result,
// or a refusal: a statement whose meaning the server would change is never sent.
//
// Translated so far: one table; columns, *, aliases; COUNT(*), COUNT, SUM, MIN, MAX, AVG
// (over no rows NULL, COUNT 0, as in the engine); WHERE with = <> < <= > >= between
// values of one kind, AND, OR, NOT, IS [NOT] NULL, LIKE on texts; + - * on numbers; ORDER
// BY numbers, dates and logicals (NULL first, as the engine sorts). Texts are ordered and
// compared for < > in the Romanian alphabetical order by the engine, which the server's
// collations do not give: such statements are refused, as are joins, sub-selects, GROUP
// BY, DISTINCT, CAST, functions and date arithmetic.

#include "engine/sql/ast.h"
#include "engine/storage/table_store.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::engine::server {

struct ServerStatement {
    std::string sql;               // $1, $2 ... in the order of parameters
    std::vector<Value> parameters; // the statement's literals and "?" values
};

// The fields of a table of the schema by its name there (lower case); Error when absent.
using TableFields = std::function<std::vector<FieldInfo>(const std::string &table)>;

// The schema's table a path names: its file name without ".dbf", in lower case.
std::string serverTableName(std::string_view path);

// Error "Not translated for the server: <what>" for what it does not translate.
ServerStatement translateSelect(const sql::SelectStmt &select, const TableFields &fields);

} // namespace kadrela::engine::server
