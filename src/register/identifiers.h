#pragma once
// New record identifiers of the register's tables, from the counters of the data folder's
// settings file (section SERVER).

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace kadrela::reg {

int64_t allocateIdentifier(const std::filesystem::path &dataDir, std::string_view key);

} // namespace kadrela::reg
