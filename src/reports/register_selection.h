#pragma once
// The households the registers cover: a locality (or every one), an interval of roll
// numbers (both 0: every roll) and, for Registrul Matricol, a person type. Rolls are
// compared and ordered as numbers ("9" before "10", and roll 10 inside the interval 9 to
// 12); a roll that is not a number is always taken, after the numbered rolls of its
// locality.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::reports {

struct RegisterSelection {
    std::optional<std::string> locality;   // nothing for " * toate *"
    int64_t firstRol = 0, lastRol = 0;     // both 0: every roll
    std::optional<std::string> personType; // "FIZICA" or "JURIDICA"; nothing for "* indiferent *"
};

struct RegisterHousehold {
    int64_t idgos = 0;
    std::string satul, rol, numep, tip;
};

// The selected households of Gospodar, by locality and then by roll number.
std::vector<RegisterHousehold> registerHouseholds(const std::filesystem::path &dataDir,
                                                  const RegisterSelection &selection);

// The person type as Gospodar stores it, from the window's choice ("fizica", "juridica",
// "* indiferent *" or nothing) or the command line's ("F", "J"): nothing for any type.
std::optional<std::string> personTypeFromChoice(const std::optional<std::string> &choice);

} // namespace kadrela::reports
