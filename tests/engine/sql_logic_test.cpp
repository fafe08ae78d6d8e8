// Runs the dialect's case files (data/*.test), each in a fresh folder. A file is a list
// of records separated by blank lines:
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
// engine's message to contain TEXT.

#include "engine/database.h"
#include "engine/error.h"
#include "engine/sql/expression.h"
#include "engine/storage/table_store.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using kadrela::engine::Database;
using kadrela::engine::Error;
using kadrela::engine::ResultSet;

std::string replaceAll(std::string s, const std::string &from, const std::string &to)
{
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

std::string rowText(const ResultSet &rs)
{
    std::string line;
    for (int c = 0; c < rs.columnCount(); ++c) {
        if (c)
            line += '\t';
        const auto v = rs.value(c);
        line += v.isNull() ? "NULL" : kadrela::engine::sql::displayText(v);
    }
    return line;
}

class SqlLogic : public ::testing::TestWithParam<std::string> {};

TEST_P(SqlLogic, File)
{
    const std::filesystem::path file = std::filesystem::path(KADRELA_ENGINE_TEST_DATA) / GetParam();
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        lines.push_back(l);
    }
    kadrela::testing::TempDir dir;
    kadrela::engine::TableStore::instance().clear();
    const Database db;
    size_t i = 0;
    while (i < lines.size()) {
        if (lines[i].empty() || lines[i][0] == '#') {
            ++i;
            continue;
        }
        const size_t headerLine = i + 1;
        const std::string header = lines[i++];
        std::string sql;
        while (i < lines.size() && !lines[i].empty() && lines[i] != "----")
            sql += (sql.empty() ? "" : "\n") + lines[i++];
        sql = replaceAll(sql, "{dir}", dir.path().string());
        std::vector<std::string> expected;
        if (i < lines.size() && lines[i] == "----") {
            ++i;
            while (i < lines.size() && !lines[i].empty())
                expected.push_back(lines[i++]);
        }
        const std::string where = GetParam() + ":" + std::to_string(headerLine) + "\n" + sql;
        if (header == "statement ok" || header.rfind("statement count ", 0) == 0) {
            try {
                const auto n = db.execute(sql);
                if (header != "statement ok") {
                    EXPECT_EQ(std::to_string(n), header.substr(16)) << where;
                }
            } catch (const Error &e) {
                ADD_FAILURE() << where << "\nfailed: " << e.what();
            }
        } else if (header.rfind("statement error", 0) == 0) {
            const std::string text = replaceAll(header.size() > 16 ? header.substr(16) : "", "{dir}", dir.path().string());
            try {
                db.execute(sql);
                ADD_FAILURE() << where << "\nsucceeded, expected an error containing: " << text;
            } catch (const Error &e) {
                EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << where << "\nmessage: " << e.what();
            }
        } else if (header == "query") {
            try {
                ResultSet rs = db.query(sql);
                std::vector<std::string> got;
                std::string names;
                for (int c = 0; c < rs.columnCount(); ++c)
                    names += (c ? "\t" : "") + rs.columnName(c);
                got.push_back(names);
                for (rs.first(); !rs.eof(); rs.next())
                    got.push_back(rowText(rs));
                std::ostringstream g, x;
                for (const auto &l : got)
                    g << l << "\n";
                for (const auto &l : expected)
                    x << l << "\n";
                EXPECT_EQ(g.str(), x.str()) << where;
            } catch (const Error &e) {
                ADD_FAILURE() << where << "\nfailed: " << e.what();
            }
        } else {
            FAIL() << GetParam() << ":" << headerLine << ": unknown record " << header;
        }
    }
}

std::vector<std::string> caseFiles()
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(KADRELA_ENGINE_TEST_DATA))
        if (entry.path().extension() == ".test")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Dialect, SqlLogic, ::testing::ValuesIn(caseFiles()), [](const auto &param) {
    std::string n = param.param.substr(0, param.param.size() - 5);
    std::replace_if(n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return n;
});

} // namespace
