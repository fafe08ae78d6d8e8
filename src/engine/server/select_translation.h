#pragma once
// Our statements' syntax trees as PostgreSQL text for a town's schema, with the same
// result, or a refusal: a statement whose meaning the server would change is never sent.
//
// Translated: SELECT [DISTINCT] over one or more tables (commas, INNER and LEFT JOIN),
// columns, *, alias.*, aliases; COUNT(*), COUNT([DISTINCT]), SUM, MIN, MAX, AVG (over no
// rows NULL, COUNT 0, as in the engine); GROUP BY fields or output aliases, HAVING; WHERE
// with the six comparisons (a "dd.MM.yyyy" text literal against a date is that date),
// AND, OR, NOT, IS [NOT] NULL, LIKE on texts, [NOT] IN lists and sub-selects, [NOT]
// BETWEEN, scalar sub-selects (correlated or not); + - * / on numbers, + on texts, date
// plus or minus days, date minus date; CAST with the engine's rules (a text that spells no
// number is NULL as a number); UPPER, LOWER, TRIM; ORDER BY fields, expressions, output
// names and positions (NULL first, as the engine sorts). Texts are ordered and compared
// for < > in the engine's Romanian alphabetical order, through keys the server compares
// by code point (no collation of the server orders as the engine does). INSERT (VALUES or
// SELECT), UPDATE and DELETE, with literals and "?" values converted to their fields as
// the engine writes them, so a value that does not fit is refused with the engine's words
// (a computed one by the check on the column's width the import declares).
//
// Refused: comparisons and arithmetic across kinds other than those,
// CAST of a computed number to CHAR (the server's digits are not the engine's) and of a
// text field to DATE, functions on values that are not texts.
//
// Other layers hand the translator a statement's text; the server backend, which has
// parsed the statement already, hands it the syntax tree (statement_translation.h, the
// engine's own).

#include "engine/field_info.h"
#include "engine/value.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::engine::server {

// The column in which a table of the schema keeps the order its rows were stored (the
// order of a dBase file: an UPDATE keeps a row's place). TableFields gives it as a last
// field of type '#'; a SELECT that is not grouped, aggregated or DISTINCT is then ordered
// by it after its own keys, so rows come in file order as the engine gives them, and
// ties of ORDER BY too. Tables without it come in the server's order.
inline constexpr const char *kRowOrderColumn = "kadrela_rand";

struct ServerStatement {
    std::string sql;               // $1, $2 ... in the order of parameters
    std::vector<Value> parameters; // the statement's literals and "?" values
};

// The fields of a table of the schema by its name there (lower case); Error when absent.
using TableFields = std::function<std::vector<FieldInfo>(const std::string &table)>;

// The schema's table a path names: its file name without ".dbf", in lower case.
std::string serverTableName(std::string_view path);

// A SELECT, INSERT, UPDATE or DELETE given as text, each "?" standing for the next of
// parameters. Error "Not translated for the server: <what>" for what it does not
// translate and for the other statements (tables are made by the import, transactions by
// the caller).
ServerStatement translateStatement(std::string_view sql, const std::vector<Value> &parameters,
                                   const TableFields &fields);

} // namespace kadrela::engine::server
