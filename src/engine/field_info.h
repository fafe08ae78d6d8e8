#pragma once
// One field of a table as its file declares it.

#include <string>

namespace kadrela::engine {

// 'C' text, 'N' number, 'D' date, 'L' logical, 'F' float number.
struct FieldInfo {
    std::string name;
    char type = 'C';
    int length = 0;
    int decimals = 0;

    friend bool operator==(const FieldInfo &, const FieldInfo &) = default;
};

} // namespace kadrela::engine
