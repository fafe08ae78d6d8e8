#pragma once
// Statements parsed once and used again: small process-wide caches of syntax trees, and
// the copies of them that statements bind. See README.md, "Statement reuse".

#include "engine/sql/ast.h"

#include <memory>
#include <string_view>
#include <vector>

namespace kadrela::engine::sql {

// The parsed tree of a statement, from small process-wide caches: one keyed by the text,
// one by the statement's shape (its tokens with the numbers and texts taken as values left
// out), whose tree is copied with this statement's values and positions. The tree is the
// one parseStatement gives. See README.md, "Statement reuse".
std::shared_ptr<const Statement> parseCached(std::string_view sql);

// The same, as a private copy the caller may bind, with the values of its "?" marks in
// place (in the order of the marks; a text is read as a text literal is). Error when the
// number of values differs from the number of marks.
Statement parseReused(std::string_view sql, const std::vector<Value> *parameters = nullptr);

// An INSERT ... VALUES (...) of one row whose values are literals and "?" marks, checked to
// go with every row of values: its one row (with the first row's values in place) is the
// pattern the insert fills from each row in turn, without a copy of the tree per row.
Statement parseInsertBatch(std::string_view sql, const std::vector<std::vector<Value>> &rows);

} // namespace kadrela::engine::sql
