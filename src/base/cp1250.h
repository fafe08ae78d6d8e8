#pragma once
// The dBase tables keep text in code page 1250 (Central European); the program works in
// UTF-8. The Romanian comma-below letters ș ț Ș Ț are not in the code page and are stored
// as their cedilla twins ş ţ Ş Ţ; any other character the code page lacks becomes '?' in
// utf8ToCp1250, and firstUnencodable finds it for writers that refuse it instead.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kadrela::base {

// Bytes the code page leaves undefined (0x81, 0x83, 0x88, 0x90, 0x98) become '?'.
std::string cp1250ToUtf8(std::string_view cp1250);
// Malformed UTF-8 sequences become '?', one per offending byte.
std::string utf8ToCp1250(std::string_view utf8);
// The first character of the text that the code page cannot hold (the comma-below letters
// can: they become their cedilla twins), as UTF-8, with its position counted in
// characters from 0; nullopt when every character fits. A malformed byte counts as one
// that does not fit. Writers that must not lose a character check with this first.
struct Unencodable {
    std::string character;
    char32_t codePoint = 0;
    size_t position = 0;
};
std::optional<Unencodable> firstUnencodable(std::string_view utf8);

// The code point of one code-page byte (0 for the undefined ones).
char32_t cp1250ToUnicode(unsigned char byte);

// Decodes the UTF-8 character at text[pos] and advances pos past it; malformed input
// yields U+FFFD and advances by one byte.
char32_t decodeUtf8(std::string_view text, size_t &pos);
void appendUtf8(std::string &out, char32_t codePoint);

} // namespace kadrela::base
