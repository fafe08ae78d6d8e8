#pragma once
// An amount of whole lei written in Romanian words, as receipts and documents print it:
// 2350 -> "douamiitreisutecincizeci", 1 -> "unu", 0 -> "zero".

#include <string>
#include <string_view>

namespace kadrela::base {

// The amount as text: "," separators are ignored, an empty text is 0, a text starting
// with "." gets a "0" in front, and only the part before "." is spelled. Up to 12 digits
// (999 miliarde). Throws std::invalid_argument for a sign, letters or more digits, which
// the groups of three cannot spell.
std::string inWords(std::string_view amount);

} // namespace kadrela::base
