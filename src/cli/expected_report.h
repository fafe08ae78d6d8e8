#pragma once
// --expect FILE of the commands that can run dry: FILE holds what the dry run printed, and
// the real run writes only when it would print the same report (else nothing changes).

#include "cli/command.h"

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace kadrela::cli {

// The report of the dry run's printout in file: the whole text, without the closing line
// (trailer) the dry run adds after its report.
inline std::string readExpectedReport(const std::filesystem::path &file, std::string_view trailer)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw UsageError{"--expect: cannot read " + file.string()};
    std::ostringstream text;
    text << in.rdbuf();
    std::string report = text.str();
    if (report.size() >= trailer.size() && report.compare(report.size() - trailer.size(), trailer.size(), trailer) == 0)
        report.erase(report.size() - trailer.size());
    if (report.empty())
        throw UsageError{"--expect: " + file.string() + " holds no report"};
    return report;
}

} // namespace kadrela::cli
