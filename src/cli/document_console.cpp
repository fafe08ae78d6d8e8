// Shared by the document commands (rtf, notices, confirm, garnishment, patrimony-xml); it
// registers no command of its own.

#include "cli/document_console.h"

#include "base/decimal.h"
#include "cli/arguments.h"
#include "engine/sql/expression.h"
#include "storage/interaction.h"
#include "storage/schema.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace kadrela::cli {

// Each message is first shown through ConsoleInteraction, so it is printed the way the other
// commands print it. Only a box that offers a real choice takes the next queued --answer. Its
// result replaces the one that was shown.
int DocumentConsole::message(const std::string &title, const std::string &text, int buttons, int kind)
{
    const int shown = ConsoleInteraction::message(title, text, buttons, kind);
    // A plain notice (buttons 0) or an OK-only box takes no answer, so the --answer values line up
    // with the questions alone. When the queue is empty, the shown result is returned unchanged.
    if (buttons == 0 || buttons == storage::ButtonOk || answers.empty())
        return shown;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

void DocumentConsole::openWithAssociatedProgram(const std::filesystem::path &file)
{
    std::cout << "opened: " << file.string() << "\n";
}

// An argument is positional when it does not start with "--" or is exactly "--". A listed flag is
// recorded. Any other "--name" takes the next argument as its value, even when that argument
// starts with "--". Example: {"--kind", "aip", "x"} gives value("--kind") = "aip" and positional
// {"x"}.
Options::Options(const Args &args, std::initializer_list<std::string> flags)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a.rfind("--", 0) != 0 || a.size() == 2) {
            m_positional.push_back(a);
            continue;
        }
        if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
            m_flags.push_back(a);
            continue;
        }
        // A trailing option has nothing after it to use as its value.
        if (i + 1 >= args.size())
            throw UsageError{a + " needs a value"};
        // The pre-increment consumes the value, so the loop resumes after it.
        m_values.emplace_back(a, args[++i]);
    }
}

// Each match overwrites found, so the last occurrence wins: "--seed 1 --seed 2" yields "2". Use
// values() to get all of them.
std::optional<std::string> Options::value(const std::string &name) const
{
    std::optional<std::string> found;
    for (const auto &[n, v] : m_values)
        if (n == name)
            found = v;
    return found;
}

std::vector<std::string> Options::values(const std::string &name) const
{
    std::vector<std::string> out;
    for (const auto &[n, v] : m_values)
        if (n == name)
            out.push_back(v);
    return out;
}

bool Options::flag(const std::string &name) const
{
    return std::find(m_flags.begin(), m_flags.end(), name) != m_flags.end();
}

std::string Options::required(const std::string &name) const
{
    auto v = value(name);
    if (!v)
        throw UsageError{"missing " + name};
    return *v;
}

// The answers keep their command-line order. Any unknown word throws before any question can be
// asked.
std::deque<int> Options::answers() const
{
    std::deque<int> out;
    for (const auto &a : values("--answer")) {
        if (a == "DA")
            out.push_back(storage::ResultDa);
        else if (a == "NU")
            out.push_back(storage::ResultNu);
        else if (a == "RENUNT")
            out.push_back(storage::ResultRenunt);
        else if (a == "OK")
            out.push_back(storage::ResultOk);
        else
            throw UsageError{"--answer takes DA, NU, RENUNT or OK, not " + a};
    }
    return out;
}

base::Date parseDate(const std::string &text)
{
    const auto d = base::Date::parse(text);
    if (!d)
        throw UsageError{"not a date (dd.MM.yyyy): " + text};
    return *d;
}

double parseNumber(const std::string &text)
{
    // The accepted syntax is Decimal's, and the result is then narrowed to double.
    const auto d = base::Decimal::fromString(text);
    if (!d)
        throw UsageError{"not a number: " + text};
    return d->toDouble();
}

int64_t parseIdentifier(const std::string &text)
{
    const auto value = wholeNumberIn(text);
    // Zero and negatives are refused as well as non-numbers, because an identifier must be above
    // 0.
    if (!value || *value <= 0)
        throw UsageError{"not an identifier: " + text};
    return *value;
}

int64_t parseWholeNumber(const std::string &text)
{
    const auto value = wholeNumberIn(text);
    if (!value)
        throw UsageError{"not a whole number: " + text};
    return *value;
}

void printRows(engine::ResultSet &rs, const std::vector<std::string> &columns)
{
    // The whole table is built in one string and written with a single flush. An empty result
    // prints only the header line.
    std::string out;
    for (size_t c = 0; c < columns.size(); ++c)
        out += (c ? "\t" : "") + columns[c];
    out += '\n';
    // The isEmpty check comes before eof, so no value is read from a set that has no rows.
    for (rs.first(); !rs.isEmpty() && !rs.eof(); rs.next()) {
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c)
                out += '\t';
            out += engine::sql::displayText(rs.value(columns[c]));
        }
        out += '\n';
    }
    std::cout << out << std::flush;
}

std::filesystem::path requireDataFolder(const Context &context)
{
    // Only the presence of Gospodar.dbf marks the folder as initialised.
    const auto dataDir = context.dataDir();
    if (!storage::tableExists(dataDir, "Gospodar.dbf"))
        throw std::runtime_error("no household table in " + dataDir.string() + " (run kadrela-cli init first)");
    return dataDir;
}

} // namespace kadrela::cli
