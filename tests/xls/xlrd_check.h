#pragma once
// Runs checks written in Python against a workbook opened by Debian's xlrd, an
// independent reader. The checks see `book`, `sh` (first sheet), v(r, c), xf(r, c),
// font(r, c), fmt(r, c), formulas() and check(cond, message); rows and columns from 0.

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace kadrela::testing {

// Returns "" when every check passed, else what xlrd or the check said.
inline std::string xlrdCheck(const std::filesystem::path &workbook, const std::string &checks)
{
    const auto script = workbook.parent_path() / (workbook.filename().string() + ".checks.py");
    {
        std::ofstream out(script);
        out << checks << "\n";
    }
    const std::string command = "/usr/bin/python3 '" KADRELA_XLRD_PROBE "' '" + workbook.string() + "' '" + script.string() + "' 2>&1";
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "cannot run python3";
    std::array<char, 4096> buffer{};
    while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe))
        output += buffer.data();
    const int status = pclose(pipe);
    return status == 0 ? std::string() : (output.empty() ? std::string("python3 failed") : output);
}

// Runs a Python program (for instance one that builds a fixture with xlwt); "" on success.
inline std::string runPython(const std::filesystem::path &folder, const std::string &program)
{
    const auto script = folder / "make_fixture.py";
    {
        std::ofstream out(script);
        out << program << "\n";
    }
    const std::string command = "cd '" + folder.string() + "' && /usr/bin/python3 '" + script.string() + "' 2>&1";
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "cannot run python3";
    std::array<char, 4096> buffer{};
    while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe))
        output += buffer.data();
    const int status = pclose(pipe);
    return status == 0 ? std::string() : (output.empty() ? std::string("python3 failed") : output);
}

} // namespace kadrela::testing
