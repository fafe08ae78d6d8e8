#pragma once
// Helpers of the storage tests: raw file bytes, and running a small Python program with
// Debian's dbfread as an independent reader and writer of dBase files.

#include "run_process.h"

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
    const ProcessRun run = runProcess(std::string(KADRELA_PYTHON) + " " + script.string() + " 2>&1");
    if (exitCode)
        *exitCode = run.exitCode;
    return run.out;
}

} // namespace kadrela::testing
