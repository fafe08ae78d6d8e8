#pragma once
// Checks of the codes a taxpayer is known by: the personal numeric code (CNP) of a natural
// person, the fiscal code (CUI) of a company, and a Romanian bank account (IBAN).

#include "base/date.h"

#include <optional>
#include <string>
#include <string_view>

namespace kadrela::base {

// What a personal numeric code says about its holder.
struct CnpInfo {
    bool valid = false;
    // "masculin" when the first digit is 1, 5, 7 or 9, else "feminin" ("" for an empty text).
    std::string sex;
    // Digits 2-7 as yymmdd, century 2000 for a first digit 5 or 6, else 1900; empty when
    // that is no calendar date or the text is too short.
    std::optional<Date> birthDate;
};

// The personal numeric code: exactly 13 digits; the first one 1, 2, 5, 6, 7, 8 or 9 (3 and
// 4 are refused); digits 2-7 a valid birth date; digits 1-12 times "279146358279" summed,
// the sum mod 11 (10 counting as 1) equal to digit 13. An empty text is valid only when
// acceptEmpty is set.
bool validCnp(std::string_view text, bool acceptEmpty = false);
CnpInfo checkCnp(std::string_view text, bool acceptEmpty = false);

// The company fiscal code: 3 to 10 digits, padded on the left with "0" to 10; digits 1-9
// times "753217532" summed; (sum * 10) mod 11 mod 10 equal to digit 10.
bool ValidCUI(std::string_view text);

// A Romanian bank account: upper-cased, everything but letters and digits dropped, then
// 24 characters starting "RO" and two digits, passing the ISO 13616 mod-97 check.
bool validIban(std::string_view text);

} // namespace kadrela::base
