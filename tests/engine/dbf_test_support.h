#pragma once
// Helpers of the storage tests: raw file bytes, and running a small Python program with
// Debian's dbfread as an independent reader and writer of dBase files.

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kadrela::testing {

inline std::vector<unsigned char> fileBytes(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path &p, const std::vector<unsigned char> &bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs /usr/bin/python3 with the program text; returns its standard output. exitCode gets
// the program's exit status.
inline std::string runPython(const std::filesystem::path &folder, const std::string &program,
                             int *exitCode = nullptr)
{
    std::filesystem::path script = folder / "check.py";
    {
        std::ofstream out(script);
        out << program;
    }
    std::string cmd = std::string(KADRELA_PYTHON) + " " + script.string() + " 2>&1";
    std::string output;
    FILE *pipe = ::popen(cmd.c_str(), "r");
    if (!pipe)
        return "popen failed";
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0)
        output.append(buf.data(), n);
    int status = ::pclose(pipe);
    if (exitCode)
        *exitCode = status;
    return output;
}

} // namespace kadrela::testing
