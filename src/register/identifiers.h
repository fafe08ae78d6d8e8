#pragma once
// New record identifiers of the register's tables, from the counters of the data folder's
// settings file (section SERVER).

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace kadrela::reg {

int64_t allocateIdentifier(const std::filesystem::path &dataDir, std::string_view key);
// `count` consecutive identifiers taken in one write; returns the first.
int64_t allocateIdentifiers(const std::filesystem::path &dataDir, std::string_view key, int64_t count);

} // namespace kadrela::reg
