#pragma once
// Turns the text of one statement into its syntax tree. Errors name the token at fault
// and its position.

#include "engine/sql/ast.h"

#include <memory>
#include <string_view>

namespace kadrela::engine::sql {

// Parses one statement (a trailing ";" is allowed). Throws engine::Error.
Statement parseStatement(std::string_view sql);

// The parsed tree of a statement, from a small process-wide cache keyed by its text.
std::shared_ptr<const Statement> parseCached(std::string_view sql);

// Parses a bare expression, as used by record filters. Throws engine::Error.
ExprPtr parseExpression(std::string_view text);

} // namespace kadrela::engine::sql
