#pragma once
// The roll number offered when a household is added: the largest numeric roll of the whole
// register plus one, whatever the locality.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kadrela::reg {

// The suggestion from the stored maximum: maximum + 1 when the maximum is a whole number
// that fits a 32-bit integer, else 1 (no rows, no numeric roll, a fractional maximum).
int64_t rollSuggestionFrom(std::optional<double> maximum);

// Runs "SELECT MAX(CAST(ROL AS FLOAT)) AS ROLMAX" over the data folder's Gospodar.dbf; a
// failing query counts as no maximum.
std::string suggestRoll(const std::filesystem::path &dataDir);

} // namespace kadrela::reg
