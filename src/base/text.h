#pragma once
// Small text routines used everywhere. All text is UTF-8.

#include <string>
#include <string_view>
#include <vector>

namespace kadrela::base {

// Upper case of Romanian (and other Latin) text: ă -> Ă, â -> Â, î -> Î, ş -> Ş, ș -> Ș,
// ţ -> Ţ, ț -> Ț, plus ASCII and the letters of Latin-1 and Latin Extended-A. Other
// characters are kept as they are.
std::string upperRomanian(std::string_view utf8);
char32_t upperRomanian(char32_t c);

// The Romanian alphabetical order: a < ă < â < b ... i < î < j ... s < ş < t < ţ < u.
// Letters are first compared without regard to case; case breaks the ties that remain
// (lower case first). The cedilla and comma-below forms of ş and ţ are the same letter
// and compare equal. Digits and punctuation sort before letters; other accented Latin
// letters sort after the plain letter and its Romanian variants. Returns <0, 0 or >0.
int compareRomanian(std::string_view a, std::string_view b);
// For std::sort and ordered containers.
struct RomanianLess {
    bool operator()(std::string_view a, std::string_view b) const { return compareRomanian(a, b) < 0; }
};

// Blanks and control characters removed from both ends / from the end.
std::string trim(std::string_view text);
std::string trimRight(std::string_view text);

// Trimmed, every run of spaces inside reduced to one space. Names typed by users are
// squeezed before they are checked and stored.
std::string Squeeze(std::string_view text);

// The text before the first space, or the whole text when there is none.
std::string firstWord(std::string_view text);
// The text after the first space, trimmed; "" when there is no space.
std::string restAfterFirstWord(std::string_view text);

// Trimmed, with " AND " between every ")(" pair, so that "(A=1)(B=2)" becomes the one
// filter "(A=1) AND (B=2)".
std::string joinFilter(std::string_view text);

// A multi-line field's lines joined without separators (line breaks "\r\n", "\n" or "\r"
// removed).
std::string memoText(std::string_view text);
std::string memoText(const std::vector<std::string> &lines);

// ASCII letters compared without regard to case (names of sections, keys and values).
bool equalsIgnoreCase(std::string_view a, std::string_view b);

} // namespace kadrela::base
