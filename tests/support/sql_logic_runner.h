#pragma once
// Runs one of the dialect's case files (tests/engine/data/*.test) in a folder. A file is a
// list of records separated by blank lines:
//
//     statement ok | statement count N | statement error TEXT
//     <SQL, one or more lines>
//
//     query
//     <SELECT, one or more lines>
//     ----
//     <column names, tab separated>
//     <one line per row, tab separated; NULL for a null value>
//
// "{dir}" in a statement stands for the test's folder; "statement error" expects the
// engine's message to contain TEXT. A record may be preceded by a line
//
//     server refuses TEXT
//
// for a statement the server backend cannot give the engine's meaning for: run with the
// folder's tables on a server, the statement must be refused with a message containing
// TEXT (and the record's own expectation is not checked); on the embedded engine the line
// changes nothing.

#include "engine/database.h"
#include "engine/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kadrela::testing {

inline std::string replaceAllIn(std::string s, const std::string &from, const std::string &to)
{
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

inline std::string sqlLogicRowText(const engine::ResultSet &rs)
{
    std::string line;
    for (int c = 0; c < rs.columnCount(); ++c) {
        if (c)
            line += '\t';
        const auto v = rs.value(c);
        line += v.isNull() ? "NULL" : v.asText();
    }
    return line;
}

// Runs the case file at file against tables in dir, reporting each failed record as a
// test failure naming the file's line. onServer: dir is attached to a server schema.
inline void runSqlLogicFile(const std::filesystem::path &file, const std::filesystem::path &dir, bool onServer)
{
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        lines.push_back(l);
    }
    const std::string name = file.filename().string();
    const engine::Database db;
    const std::string refusalMark = "server refuses ";
    size_t i = 0;
    while (i < lines.size()) {
        if (lines[i].empty() || lines[i][0] == '#') {
            ++i;
            continue;
        }
        std::optional<std::string> serverRefusal;
        if (lines[i].rfind(refusalMark, 0) == 0)
            serverRefusal = lines[i++].substr(refusalMark.size());
        if (i >= lines.size())
            FAIL() << name << ": a \"server refuses\" line ends the file";
        const size_t headerLine = i + 1;
        const std::string header = lines[i++];
        std::string sql;
        while (i < lines.size() && !lines[i].empty() && lines[i] != "----")
            sql += (sql.empty() ? "" : "\n") + lines[i++];
        sql = replaceAllIn(sql, "{dir}", dir.string());
        std::vector<std::string> expected;
        if (i < lines.size() && lines[i] == "----") {
            ++i;
            while (i < lines.size() && !lines[i].empty())
                expected.push_back(lines[i++]);
        }
        const std::string where = name + ":" + std::to_string(headerLine) + "\n" + sql;
        if (onServer && serverRefusal) {
            try {
                db.execute(sql);
                ADD_FAILURE() << where << "\nran on the server, expected a refusal containing: " << *serverRefusal;
            } catch (const engine::Error &e) {
                EXPECT_NE(std::string(e.what()).find(*serverRefusal), std::string::npos) << where << "\nmessage: " << e.what();
            }
            continue;
        }
        if (header == "statement ok" || header.rfind("statement count ", 0) == 0) {
            try {
                const auto n = db.execute(sql);
                if (header != "statement ok") {
                    EXPECT_EQ(std::to_string(n), header.substr(16)) << where;
                }
            } catch (const engine::Error &e) {
                ADD_FAILURE() << where << "\nfailed: " << e.what();
            }
        } else if (header.rfind("statement error", 0) == 0) {
            const std::string text = replaceAllIn(header.size() > 16 ? header.substr(16) : "", "{dir}", dir.string());
            try {
                db.execute(sql);
                ADD_FAILURE() << where << "\nsucceeded, expected an error containing: " << text;
            } catch (const engine::Error &e) {
                EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << where << "\nmessage: " << e.what();
            }
        } else if (header == "query") {
            try {
                engine::ResultSet rs = db.query(sql);
                std::ostringstream got, want;
                for (int c = 0; c < rs.columnCount(); ++c)
                    got << (c ? "\t" : "") << rs.columnName(c);
                got << "\n";
                for (rs.first(); !rs.eof(); rs.next())
                    got << sqlLogicRowText(rs) << "\n";
                for (const auto &l : expected)
                    want << l << "\n";
                EXPECT_EQ(got.str(), want.str()) << where;
            } catch (const engine::Error &e) {
                ADD_FAILURE() << where << "\nfailed: " << e.what();
            }
        } else {
            FAIL() << name << ":" << headerLine << ": unknown record " << header;
        }
    }
}

// The case files' names, sorted.
inline std::vector<std::string> sqlLogicCaseFiles(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".test")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A gtest parameter name for a case file: its name without ".test", other signs as '_'.
inline std::string sqlLogicTestName(std::string file)
{
    file = file.substr(0, file.size() - 5);
    for (char &c : file)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return file;
}

} // namespace kadrela::testing
