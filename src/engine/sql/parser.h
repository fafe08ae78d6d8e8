#pragma once
// Turns the text of one statement into its syntax tree. Errors name the token at fault
// and its position.

#include "engine/sql/ast.h"

#include <memory>
#include <string_view>

namespace kadrela::engine::sql {

// Parses one statement (a trailing ";" is allowed). Throws engine::Error.
Statement parseStatement(std::string_view sql);

// The parsed tree of a statement, from small process-wide caches: one keyed by the text,
// one by the statement's shape (its tokens with the numbers and texts taken as values left
// out), whose tree is copied with this statement's values and positions. The tree is the
// one parseStatement gives. See README.md, "Statement reuse".
std::shared_ptr<const Statement> parseCached(std::string_view sql);

// The same, as a private copy the caller may bind.
Statement parseReused(std::string_view sql);

// Parses a bare expression, as used by record filters. Throws engine::Error.
ExprPtr parseExpression(std::string_view text);

} // namespace kadrela::engine::sql
