/*
 * Converts text between code page 1250 and UTF-8 through one table of the code points of the bytes
 * 0x80..0xFF. Decoding a byte is a table lookup. Encoding a code point searches the table, after
 * mapping the comma-below letters to their cedilla twins. decodeUtf8 and appendUtf8 do the UTF-8
 * side. Both converters and firstUnencodable start with a pure-ASCII fast path, since those bytes
 * are the same in both encodings.
 */
#include "base/cp1250.h"

#include <array>

namespace kadrela::base {

namespace {

// Code points of the bytes 0x80..0xFF; 0 where the code page defines nothing.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x20AC, 0, 0x201A, 0, 0x201E, 0x2026, 0x2020, 0x2021,
    0, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// The byte for a code point, or 0 when the code page lacks it.
unsigned char toCp1250(char32_t c)
{
    // ASCII maps to itself, NUL included, so a 0 result means a missing character only when the
    // code point was not 0; callers check c != 0.
    if (c < 0x80)
        return static_cast<unsigned char>(c);
    switch (c) { // comma below -> cedilla
    case 0x0218: c = 0x015E; break;
    case 0x0219: c = 0x015F; break;
    case 0x021A: c = 0x0162; break;
    case 0x021B: c = 0x0163; break;
    default: break;
    }
    // Linear search of the 128 entries; zero entries are skipped so that no undefined byte
    // matches.
    for (size_t i = 0; i < kHighHalf.size(); ++i)
        if (kHighHalf[i] != 0 && kHighHalf[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    return 0;
}

} // namespace

// Bytes below 0x80 are their own code points; an undefined high byte gives 0.
char32_t cp1250ToUnicode(unsigned char byte) { return byte < 0x80 ? byte : kHighHalf[byte - 0x80]; }

char32_t decodeUtf8(std::string_view text, size_t &pos)
{
    // pos must be below text.size(): text[pos] is read without a check.
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    // The lead byte gives the length and its payload bits: 5 for two bytes, 4 for three, 3 for
    // four. A stray continuation byte or an invalid lead falls to the else branch.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++pos;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the text is malformed.
    if (pos + static_cast<size_t>(length) > text.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + static_cast<size_t>(i)]);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms (below the minimum for their length), values past U+10FFFF and surrogates are
    // refused. Each failure advances one byte, so the next call starts again on the following
    // byte.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += static_cast<size_t>(length);
    return c;
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string cp1250ToUtf8(std::string_view cp1250)
{
    std::string out;
    // An eighth more room, since each high byte grows to two or three UTF-8 bytes.
    out.reserve(cp1250.size() + cp1250.size() / 8);
    for (const char ch : cp1250) {
        const char32_t c = cp1250ToUnicode(static_cast<unsigned char>(ch));
        // An undefined byte becomes '?', but a real NUL byte is written as NUL.
        if (c == 0 && ch != 0)
            out += '?';
        else
            appendUtf8(out, c);
    }
    return out;
}

namespace {

bool isAscii(std::string_view text)
{
    for (const char ch : text)
        if (static_cast<unsigned char>(ch) >= 0x80)
            return false;
    return true;
}

} // namespace

std::string utf8ToCp1250(std::string_view utf8)
{
    if (isAscii(utf8)) // the same bytes in both
        return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t c = decodeUtf8(utf8, pos);
        const unsigned char byte = toCp1250(c);
        // U+FFFD from malformed input is not in the code page, so each bad byte becomes one '?'; a
        // NUL stays NUL.
        out += (byte == 0 && c != 0) ? '?' : static_cast<char>(byte);
    }
    return out;
}

std::optional<Unencodable> firstUnencodable(std::string_view utf8)
{
    if (isAscii(utf8))
        return std::nullopt;
    size_t pos = 0;
    // index counts decoded characters, not bytes, so position is a character offset.
    for (size_t index = 0; pos < utf8.size(); ++index) {
        const size_t start = pos;
        const char32_t c = decodeUtf8(utf8, pos);
        // NUL and every character the code page holds, comma-below letters included, are skipped.
        if (c == 0 || toCp1250(c) != 0)
            continue;
        Unencodable u;
        u.codePoint = c;
        u.position = index;
        if (c == 0xFFFD && utf8.substr(start, pos - start) != "\xEF\xBF\xBD")
            u.character = "?"; // a malformed byte: nothing to show of it
        else
            u.character = std::string(utf8.substr(start, pos - start));
        return u;
    }
    return std::nullopt;
}

} // namespace kadrela::base
