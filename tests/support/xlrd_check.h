#pragma once
// Runs checks written in Python against a workbook opened by Debian's xlrd, an
// independent reader (xlrd_probe.py, with formatting information). The checks see `book`,
// `sh` (first sheet), v(r, c), xf(r, c), font(r, c), fmt(r, c), formulas() and
// check(cond, message); rows and columns from 0.

#include "run_process.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace kadrela::testing {

// Runs program in the checks' setting on workbook: what it printed (and what xlrd or
// Python said when it failed), and how it ended.
inline ProcessRun xlrdRun(const std::filesystem::path &workbook, const std::string &program)
{
    const auto script = workbook.parent_path() / (workbook.filename().string() + ".checks.py");
    {
        std::ofstream out(script);
        out << program << "\n";
    }
    return runProcess("/usr/bin/python3 " + shellQuoted(KADRELA_XLRD_PROBE) + " " + shellQuoted(workbook.string()) + " "
                      + shellQuoted(script.string()) + " 2>&1");
}

// Returns "" when every check passed, else what xlrd or the check said.
inline std::string xlrdCheck(const std::filesystem::path &workbook, const std::string &checks)
{
    const ProcessRun run = xlrdRun(workbook, checks);
    return run.exitCode == 0 ? std::string() : (run.out.empty() ? std::string("python3 failed") : run.out);
}

// What a program run in the checks' setting printed: a workbook's cells read back as text.
inline std::string xlrdPrint(const std::filesystem::path &workbook, const std::string &program)
{
    return xlrdRun(workbook, program).out;
}

// Runs a Python program (for instance one that builds a fixture with xlwt); "" on success.
inline std::string runPython(const std::filesystem::path &folder, const std::string &program)
{
    const auto script = folder / "make_fixture.py";
    {
        std::ofstream out(script);
        out << program << "\n";
    }
    const ProcessRun run = runProcess("cd " + shellQuoted(folder.string()) + " && /usr/bin/python3 "
                                      + shellQuoted(script.string()) + " 2>&1");
    return run.exitCode == 0 ? std::string() : (run.out.empty() ? std::string("python3 failed") : run.out);
}

} // namespace kadrela::testing
