#pragma once
// The values commands read from their arguments: whole numbers as typed, and the
// household identifiers most commands take with --household. A value that does not read
// is a usage error.

#include "cli/command.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

namespace kadrela::cli {

// The whole number the text is, all of it, or nothing.
inline std::optional<int64_t> wholeNumberIn(const std::string &text)
{
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

inline int64_t householdArgument(const std::string &text)
{
    const auto idgos = wholeNumberIn(text);
    if (!idgos || *idgos <= 0)
        throw UsageError{"not a household identifier: " + text};
    return *idgos;
}

} // namespace kadrela::cli
