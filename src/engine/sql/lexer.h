#pragma once
// Splits a statement into tokens. Texts may stand in double or single quotes; a doubled
// quote inside stands for one quote. Whether a double-quoted token is a table path or a
// text value is the parser's decision (it depends on the word before it).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::engine::sql {

enum class TokenKind { Identifier, Number, Text, Symbol, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;      // identifier as written, number as written, text without quotes, symbol
    char quote = 0;        // '"' or '\'' for Text
    size_t position = 0;   // 1-based character offset in the statement

    bool isSymbol(std::string_view s) const { return kind == TokenKind::Symbol && text == s; }
    bool isKeyword(std::string_view upperWord) const;
};

// Throws engine::Error ("... at position N") for an unterminated text or an unknown character.
std::vector<Token> tokenize(std::string_view sql);

// A token as the user wrote it, for messages.
std::string describe(const Token &token);

} // namespace kadrela::engine::sql
