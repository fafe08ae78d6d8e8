#pragma once
// Reads a dBase file with Debian's python3-dbfread, a reader we did not write, so that the
// tests check what other programs will see in our tables rather than what our engine says.

#include "run_process.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kadrela::testing {

struct DbfContents {
    std::vector<std::string> fields; // "NAME TYPE LENGTH DECIMALS", e.g. "IDGOS N 10 0"
    std::vector<std::vector<std::string>> rows; // values as text (dates YYYY-MM-DD, None for blank)
    std::string language;                        // the language driver byte, hex

    // The value of one field of a row, by name.
    std::string at(size_t row, const std::string &field) const
    {
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].substr(0, fields[i].find(' ')) == field)
                return rows.at(row).at(i);
        throw std::out_of_range("no field " + field);
    }
};

inline DbfContents readDbfIndependently(const std::filesystem::path &file)
{
    const std::string script =
        "import sys, dbfread\n"
        "t = dbfread.DBF(sys.argv[1], encoding='cp1250', char_decode_errors='strict')\n"
        "print('L %02x' % t.header.language_driver)\n"
        "for f in t.fields: print('F %s %s %d %d' % (f.name, f.type, f.length, f.decimal_count))\n"
        "for r in t:\n"
        "    print('R ' + '\\x1f'.join('None' if v is None else str(v) for v in r.values()))\n";
    const auto scriptPath = file.parent_path() / "read_dbf.py";
    {
        FILE *f = std::fopen(scriptPath.c_str(), "w");
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    const std::string command = "/usr/bin/python3 '" + scriptPath.string() + "' '" + file.string() + "' 2>&1";
    const std::string out = processOutput(command);
    std::filesystem::remove(scriptPath);
    DbfContents c;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("L ", 0) == 0) {
            c.language = line.substr(2);
        } else if (line.rfind("F ", 0) == 0) {
            c.fields.push_back(line.substr(2));
        } else if (line.rfind("R ", 0) == 0) {
            std::vector<std::string> row;
            std::string rest = line.substr(2), cell;
            std::istringstream cells(rest);
            while (std::getline(cells, cell, '\x1f'))
                row.push_back(cell);
            if (!rest.empty() && rest.back() == '\x1f')
                row.emplace_back();
            c.rows.push_back(row);
        } else {
            throw std::runtime_error("dbfread: " + out);
        }
    }
    return c;
}

} // namespace kadrela::testing
