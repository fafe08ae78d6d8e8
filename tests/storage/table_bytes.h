#pragma once
// A small but genuine dBase table whose records carry the given text, for tests that only
// need a table file with recognisable contents (a backup reads every table back).

#include <cstdint>
#include <string>

namespace kadrela::testing {

inline std::string tableBytes(const std::string &text)
{
    constexpr std::size_t width = 100;
    const std::size_t records = (text.size() + width - 1) / width;
    std::string h(32, '\0');
    h[0] = 0x03;
    h[1] = 113, h[2] = 1, h[3] = 1;
    for (int i = 0; i < 4; ++i)
        h[4 + i] = static_cast<char>((records >> (8 * i)) & 0xFF);
    h[8] = 65, h[10] = static_cast<char>(width + 1);
    h[29] = static_cast<char>(0xC8);
    std::string field(32, '\0');
    field[0] = 'T';
    field[11] = 'C';
    field[16] = static_cast<char>(width);
    std::string out = h + field + "\r";
    for (std::size_t r = 0; r < records; ++r) {
        std::string chunk = text.substr(r * width, width);
        chunk.resize(width, ' ');
        out += ' ' + chunk;
    }
    return out + '\x1A';
}

} // namespace kadrela::testing
