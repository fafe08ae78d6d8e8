/*
 * Romanian case folding and collation, plus small trimming and joining helpers. compareRomanian
 * walks both texts once. For each character, nextCollationKey decodes it, upper-cases it with
 * upperRomanian and gives its primaryWeight, a case flag and a canonical code point. Only the
 * primary weight orders the texts outright; the case flag and the canonical code point only break
 * ties.
 */
#include "base/text.h"

#include "base/cp1250.h"

#include <algorithm>
#include <cstdint>

namespace kadrela::base {

namespace {

// Every byte up to 0x20 is blank, so tabs, line breaks and control characters are trimmed. UTF-8
// lead and continuation bytes are above 0x7F and are never trimmed.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

struct CollationKey {
    uint32_t primary;
    int upperCase; // 0 lower case, 1 upper case or no case
    char32_t canonical;
};

// Letters start at 1000, so every ASCII non-letter, weighted by its own code, sorts before them.
constexpr uint32_t kLetters = 1000;

// Each letter gets eight slots. Â is 1000 + 0*8 + 2 = 1002: after Ă at 1001 and before B at 1008.
uint32_t letterWeight(char base, int variant) { return kLetters + static_cast<uint32_t>(base - 'A') * 8 + static_cast<uint32_t>(variant); }

// Primary weight of an upper-case character.
uint32_t primaryWeight(char32_t u)
{
    if (u >= 'A' && u <= 'Z')
        return letterWeight(static_cast<char>(u), 0);
    // Callers pass upper-case characters, so a–z never reach this line.
    if (u < 0x80)
        return u; // digits, punctuation and blanks before every letter
    switch (u) {
    case 0x0102: return letterWeight('A', 1); // Ă
    case 0x00C2: return letterWeight('A', 2); // Â
    case 0x00CE: return letterWeight('I', 1); // Î
    case 0x015E: case 0x0218: return letterWeight('S', 1); // Ş Ș
    case 0x0162: case 0x021A: return letterWeight('T', 1); // Ţ Ț
    default: break;
    }
    // Other accented letters of the code page after the plain letter and its Romanian
    // variants; ties among them are broken by the code point.
    struct Fold {
        char32_t from;
        char to;
    };
    static constexpr Fold folds[] = {
        {0x00C0, 'A'}, {0x00C1, 'A'}, {0x00C3, 'A'}, {0x00C4, 'A'}, {0x00C5, 'A'}, {0x0104, 'A'},
        {0x00C7, 'C'}, {0x0106, 'C'}, {0x010C, 'C'}, {0x010E, 'D'}, {0x0110, 'D'},
        {0x00C8, 'E'}, {0x00C9, 'E'}, {0x00CA, 'E'}, {0x00CB, 'E'}, {0x0118, 'E'}, {0x011A, 'E'},
        {0x00CC, 'I'}, {0x00CD, 'I'}, {0x00CF, 'I'}, {0x0139, 'L'}, {0x013D, 'L'}, {0x0141, 'L'},
        {0x00D1, 'N'}, {0x0143, 'N'}, {0x0147, 'N'},
        {0x00D2, 'O'}, {0x00D3, 'O'}, {0x00D4, 'O'}, {0x00D5, 'O'}, {0x00D6, 'O'}, {0x0150, 'O'},
        {0x0154, 'R'}, {0x0158, 'R'}, {0x015A, 'S'}, {0x0160, 'S'}, {0x0164, 'T'},
        {0x00D9, 'U'}, {0x00DA, 'U'}, {0x00DB, 'U'}, {0x00DC, 'U'}, {0x016E, 'U'}, {0x0170, 'U'},
        {0x00DD, 'Y'}, {0x0179, 'Z'}, {0x017B, 'Z'}, {0x017D, 'Z'},
    };
    // Every folded letter shares variant 4, so É and Ë tie here and are told apart only by their
    // canonical code points.
    for (const Fold &f : folds)
        if (f.from == u)
            return letterWeight(f.to, 4);
    // Any character not in the table sorts after every letter.
    return 100000 + static_cast<uint32_t>(u);
}

// The collation key of the character starting at pos; pos moves past it.
CollationKey nextCollationKey(std::string_view text, size_t &pos)
{
    const char32_t c = decodeUtf8(text, pos);
    const char32_t u = upperRomanian(c);
    char32_t canonical = u;
    // The comma-below forms are mapped to the cedilla forms, so Ș and Ş tie even on the last
    // tiebreak.
    if (canonical == 0x0218)
        canonical = 0x015E;
    else if (canonical == 0x021A)
        canonical = 0x0162;
    // A character counts as lower case only when upper-casing changed it; digits and signs count
    // as upper.
    const bool isLower = u != c;
    return CollationKey{primaryWeight(u), isLower ? 0 : 1, canonical};
}

int sign(int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

} // namespace

char32_t upperRomanian(char32_t c)
{
    if (c >= 'a' && c <= 'z')
        return c - 32;
    if (c < 0xE0)
        return c;
    // Latin-1 lower-case letters sit 32 above their upper case; 0xF7 is excluded because it is not
    // a letter.
    if (c <= 0xFE)
        return c == 0xF7 ? c : c - 32;
    if (c == 0xFF)
        return 0x0178;
    // In these ranges the upper case has the even code point: ă 0x0103 -> Ă 0x0102, ș 0x0219 -> Ș
    // 0x0218.
    if ((c >= 0x0100 && c <= 0x0137) || (c >= 0x014A && c <= 0x0177) || (c >= 0x0200 && c <= 0x021F))
        return (c & 1) ? c - 1 : c;
    // Here the upper case has the odd code point: ł 0x0142 -> Ł 0x0141.
    if ((c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E))
        return (c & 1) ? c : c - 1;
    return c;
}

std::string upperRomanian(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const size_t start = pos;
        const char32_t c = decodeUtf8(utf8, pos);
        // When one byte of 0x80 or above decodes only to U+FFFD, that byte is copied as it is, so
        // non-UTF-8 input keeps its bytes.
        if (c == 0xFFFD && pos == start + 1 && static_cast<unsigned char>(utf8[start]) >= 0x80)
            out += utf8[start]; // keep malformed bytes untouched
        else
            appendUtf8(out, upperRomanian(c));
    }
    return out;
}

int compareRomanian(std::string_view a, std::string_view b)
{
    // One pass over both texts without building their keys (this sits under every ORDER BY
    // of a text): letters first, then length, then the first difference of case, then the
    // first difference of the character itself.
    size_t pa = 0;
    size_t pb = 0;
    int caseDifference = 0;
    int canonicalDifference = 0;
    while (pa < a.size() && pb < b.size()) {
        const CollationKey ka = nextCollationKey(a, pa);
        const CollationKey kb = nextCollationKey(b, pb);
        // A primary difference decides at once. The case and canonical differences record only the
        // first one seen. For "ab" against "Ab", the case difference is 0 - 1 = -1, so the
        // lower-case text comes first.
        if (ka.primary != kb.primary)
            return ka.primary < kb.primary ? -1 : 1;
        if (caseDifference == 0 && ka.upperCase != kb.upperCase)
            caseDifference = ka.upperCase - kb.upperCase;
        if (canonicalDifference == 0 && ka.canonical != kb.canonical)
            canonicalDifference = sign(static_cast<int64_t>(ka.canonical) - static_cast<int64_t>(kb.canonical));
    }
    // Length outranks case. "A" against "ab" ties on its one character, then b is left over, so
    // the result is -1.
    if (pa < a.size())
        return 1;
    if (pb < b.size())
        return -1;
    if (caseDifference != 0)
        return caseDifference;
    return canonicalDifference;
}

std::string trim(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string trimRight(std::string_view text)
{
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string Squeeze(std::string_view text)
{
    const std::string trimmed = trim(text);
    std::string out;
    out.reserve(trimmed.size());
    for (const char c : trimmed) {
        // Only spaces are merged; a tab between words stays.
        if (c == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out += c;
    }
    return out;
}

std::string firstWord(std::string_view text)
{
    const size_t space = text.find(' ');
    // A leading space gives an empty first word, because the text is not trimmed first.
    return std::string(space == std::string_view::npos ? text : text.substr(0, space));
}

std::string restAfterFirstWord(std::string_view text)
{
    const size_t space = text.find(' ');
    if (space == std::string_view::npos)
        return {};
    return trim(text.substr(space + 1));
}

std::string joinFilter(std::string_view text)
{
    const std::string trimmed = trim(text);
    std::string out;
    out.reserve(trimmed.size() + 16);
    for (size_t i = 0; i < trimmed.size(); ++i) {
        out += trimmed[i];
        // Only an adjacent ")(" pair is joined; ") (" with a space between is left unchanged.
        if (trimmed[i] == ')' && i + 1 < trimmed.size() && trimmed[i + 1] == '(')
            out += " AND ";
    }
    return out;
}

std::string memoText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Each CR and LF is dropped wherever it is, so "a\r\nb" and "a\rb" both become "ab".
    for (const char c : text)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

std::string memoText(const std::vector<std::string> &lines)
{
    std::string out;
    for (const auto &line : lines)
        out += line;
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        // Only ASCII letters are folded. UTF-8 letters are compared byte for byte, so "ă" and "Ă"
        // differ.
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

} // namespace kadrela::base
