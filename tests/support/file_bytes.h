#pragma once
// A file's bytes read and written whole, for tests that compare files byte for byte.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kadrela::testing {

// The file's bytes; "" when it cannot be read.
inline std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Writes the bytes as the whole file, making its folder when missing.
inline void writeFile(const std::filesystem::path &path, const std::string &bytes)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace kadrela::testing
