/*
 * Turns a statement's characters into tokens in one left-to-right pass: blanks and "--" comments
 * are skipped, and each remaining run becomes a quoted text, a number, an identifier or a symbol,
 * with its 1-based position kept for error messages. The list always ends with an End token placed
 * just past the last character, so a reader can look ahead without running off the end. Malformed
 * input throws Error carrying the position. describe turns a token back into the form it was
 * written in, re-doubling quotes inside texts.
 */
#include "engine/sql/lexer.h"

#include "engine/error.h"

#include <cctype>

namespace kadrela::engine::sql {

namespace {

// The character classes of the C locale, without a call per character.
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// OR-ing 0x20 folds an ASCII capital onto its small letter ('A' 0x41 becomes 'a' 0x61), so one
// range test covers both cases.
bool isAlpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
// The range '\t'..'\r' takes tab, newline, vertical tab, form feed and carriage return.
bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// Bytes from 0x80 up count as letters, so non-ASCII characters in names are taken whole into the
// identifier.
bool isIdentStart(unsigned char c) { return isAlpha(c) || c == '_' || c >= 0x80; }
bool isIdentChar(unsigned char c) { return isAlpha(c) || isDigit(c) || c == '_' || c >= 0x80; }

[[noreturn]] void fail(const std::string &what, size_t position)
{
    throw Error(what + " at position " + std::to_string(position));
}

} // namespace

// Only the token's characters are folded to upper case, so upperWord must be given in upper case;
// a token of another kind or length never matches.
bool Token::isKeyword(std::string_view upperWord) const
{
    if (kind != TokenKind::Identifier || text.size() != upperWord.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != upperWord[i])
            return false;
    return true;
}

std::vector<Token> tokenize(std::string_view sql)
{
    std::vector<Token> tokens;
    // A guess of about one token per four characters, plus room for the End token, to spare most
    // regrowth.
    tokens.reserve(sql.size() / 4 + 2);
    size_t i = 0;
    const size_t n = sql.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(sql[i]);
        if (isSpace(c)) {
            ++i;
            continue;
        }
        // The newline is left in place and skipped as a blank on the next turn; a comment on the
        // last line simply ends the input.
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') { // comment to the end of the line
            while (i < n && sql[i] != '\n')
                ++i;
            continue;
        }
        Token t;
        t.position = i + 1;
        if (c == '"' || c == '\'') {
            t.kind = TokenKind::Text;
            t.quote = static_cast<char>(c);
            // Runs up to the next quote are copied whole; a doubled quote adds one.
            size_t j = i + 1;
            for (;;) {
                // For 'it''s' the first quote found is followed by another, so "it" plus one quote
                // is kept and the search resumes after the pair; then "s" is added and the lone
                // closing quote ends the text.
                const size_t close = sql.find(static_cast<char>(c), j);
                if (close == std::string_view::npos)
                    fail("Unterminated text", t.position);
                t.text.append(sql.data() + j, close - j);
                if (close + 1 < n && sql[close + 1] == static_cast<char>(c)) {
                    t.text += static_cast<char>(c);
                    j = close + 2;
                    continue;
                }
                j = close + 1;
                break;
            }
            i = j;
        } else if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(static_cast<unsigned char>(sql[i + 1])))) {
            t.kind = TokenKind::Number;
            size_t j = i;
            while (j < n && isDigit(static_cast<unsigned char>(sql[j])))
                ++j;
            if (j < n && sql[j] == '.') {
                ++j;
                while (j < n && isDigit(static_cast<unsigned char>(sql[j])))
                    ++j;
            }
            // The exponent is taken only when digits follow it; in "1e" j stays on the 'e', which
            // the next check then refuses.
            if (j < n && (sql[j] == 'e' || sql[j] == 'E')) {
                size_t k = j + 1;
                if (k < n && (sql[k] == '+' || sql[k] == '-'))
                    ++k;
                if (k < n && isDigit(static_cast<unsigned char>(sql[k]))) {
                    while (k < n && isDigit(static_cast<unsigned char>(sql[k])))
                        ++k;
                    j = k;
                }
            }
            // A number running straight into a letter is refused, and the message includes that
            // character: "12ab" reports "Invalid number '12a'".
            if (j < n && isIdentStart(static_cast<unsigned char>(sql[j])))
                fail("Invalid number '" + std::string(sql.substr(i, j - i + 1)) + "'", t.position);
            t.text = std::string(sql.substr(i, j - i));
            i = j;
        } else if (isIdentStart(c)) {
            t.kind = TokenKind::Identifier;
            size_t j = i;
            while (j < n && isIdentChar(static_cast<unsigned char>(sql[j])))
                ++j;
            t.text = std::string(sql.substr(i, j - i));
            i = j;
        } else {
            t.kind = TokenKind::Symbol;
            // At the last character substr yields one character, so the two-character tests simply
            // fail there.
            const std::string_view two = sql.substr(i, 2);
            if (two == "<>" || two == "<=" || two == ">=" || two == "!=") {
                t.text = std::string(two);
                i += 2;
            } else if (std::string_view("(),.*+-/=<>;?").find(static_cast<char>(c)) != std::string_view::npos) {
                t.text = std::string(1, static_cast<char>(c));
                ++i;
            } else {
                fail("Invalid character '" + std::string(1, static_cast<char>(c)) + "'", t.position);
            }
        }
        tokens.push_back(std::move(t));
    }
    Token end;
    end.position = n + 1;
    tokens.push_back(end);
    return tokens;
}

std::string describe(const Token &token)
{
    switch (token.kind) {
    case TokenKind::End:
        return "end of statement";
    case TokenKind::Text: {
        // Quotes equal to the token's own quote are doubled again, so the message shows the text
        // as it was typed.
        std::string s(1, token.quote);
        for (char ch : token.text) {
            s += ch;
            if (ch == token.quote)
                s += ch;
        }
        return s + token.quote;
    }
    default:
        return "'" + token.text + "'";
    }
}

} // namespace kadrela::engine::sql
