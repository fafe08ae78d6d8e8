#pragma once
// Turns the text of one statement into its syntax tree. Errors name the token at fault
// and its position.

#include "engine/sql/ast.h"
#include "engine/sql/lexer.h"

#include <string_view>
#include <vector>

namespace kadrela::engine::sql {

// Parses one statement (a trailing ";" is allowed). Throws engine::Error.
Statement parseStatement(std::string_view sql);

// A statement parsed from its tokens, for the statement cache: the tree, the tokens, and
// which of them (ascending indexes) the statement took as literal values; every other
// token shaped the tree.
struct ParsedTokens {
    Statement tree;
    std::vector<Token> tokens;
    std::vector<size_t> literalTokens;
};
ParsedTokens parseTokens(std::vector<Token> tokens);

// The value a number or text token stands for as a literal.
Value literalValue(const Token &t);

// Parses a bare expression, as used by record filters. Throws engine::Error.
ExprPtr parseExpression(std::string_view text);

} // namespace kadrela::engine::sql
