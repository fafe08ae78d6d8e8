// kadrela-cli sql "STATEMENT"   — runs one statement
// kadrela-cli sql -f FILE       — runs the statements of a file, each ended by a line that ends in ";"
//
// Statements name their tables by full path, so no application folder is needed. A SELECT
// prints a line of column names and one line per row, values separated by tabs (numbers in
// plain decimal, dates "dd.MM.yyyy", NULL as nothing); any other statement prints
// "N rows affected". The first failing statement stops the run: its message goes to
// stderr and the exit code is 1. BEGIN TRANSACTION ... COMMIT (or ROLLBACK) makes the
// statements between one unit: a failure inside, or a script that ends before COMMIT,
// applies nothing of them.

#include "cli/arguments.h"
#include "cli/command.h"
#include "engine/database.h"
#include "engine/error.h"
#include "engine/transaction.h"
#include "cli/result_output.h"

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;

bool isSelect(const std::string &sql)
{
    size_t i = 0;
    while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '('))
        ++i;
    std::string word;
    while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
    return word == "SELECT";
}

bool isBlank(const std::string &s)
{
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Statements of a script: each ends at a line whose last non-blank character is ";".
std::vector<std::string> splitScript(std::istream &in)
{
    std::vector<std::string> statements;
    std::string current;
    for (std::string line; std::getline(in, line);) {
        size_t end = line.size();
        while (end > 0 && std::isspace(static_cast<unsigned char>(line[end - 1])))
            --end;
        const bool last = end > 0 && line[end - 1] == ';';
        current += last ? line.substr(0, end - 1) : line;
        current += '\n';
        if (last) {
            if (!isBlank(current))
                statements.push_back(current);
            current.clear();
        }
    }
    if (!isBlank(current))
        statements.push_back(current);
    return statements;
}

void run(const kadrela::engine::Database &db, const std::string &sql)
{
    if (isSelect(sql)) {
        auto rs = db.query(sql);
        kadrela::cli::printRows(rs);
    } else {
        const auto n = db.execute(sql);
        std::cout << n << " rows affected\n" << std::flush;
    }
}

int runSql(const Context &, const Args &args)
{
    // The words are the statement; "-f FILE" names a script instead.
    const kadrela::cli::Arguments o(args, {.minWords = 1, .maxWords = SIZE_MAX});
    const auto &words = o.words();
    const kadrela::engine::Database db;
    if (words[0] == "-f") {
        if (words.size() != 2)
            throw UsageError{"expected -f FILE"};
        std::ifstream in(words[1]);
        if (!in)
            throw std::runtime_error("Cannot read " + words[1]);
        for (const auto &statement : splitScript(in))
            run(db, statement);
        if (kadrela::engine::Transaction::inProgress()) {
            kadrela::engine::Transaction::abortCurrent("no COMMIT");
            throw std::runtime_error("The script ended inside a transaction without COMMIT: nothing of it was applied");
        }
        return 0;
    }
    std::string sql;
    for (const auto &a : words)
        sql += (sql.empty() ? "" : " ") + a;
    run(db, sql);
    return 0;
}

const kadrela::cli::CommandRegistration reg{"sql", "sql \"STATEMENT\" | sql -f FILE", &runSql};

} // namespace
