#pragma once
// What the debit and claim commands share: their --name VALUE options, the answers given
// with --answer to the questions an operation asks, the administration lock, and rows
// printed as `sql` prints a SELECT.

#include "cli/command.h"
#include "cli/console_interaction.h"
#include "engine/database.h"
#include "engine/sql/expression.h"
#include "storage/schema.h"
#include "storage/settings_store.h"

#include <charconv>
#include <deque>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::cli {

// "--name VALUE" pairs; --detail and --answer may repeat.
// (Not "Options": document_console.h holds another class of that name in this namespace,
// and two classes of one name in one program share their inline functions.)
class RegisterOptions {
public:
    RegisterOptions(const Args &args, size_t from, const std::vector<std::string> &known)
    {
        for (size_t i = from; i < args.size(); ++i) {
            const std::string &name = args[i];
            if (name == "--houses-only") {
                m_values[name].push_back("DA");
                continue;
            }
            if (name.rfind("--", 0) != 0 || std::find(known.begin(), known.end(), name) == known.end())
                throw UsageError{"unknown option " + name};
            if (i + 1 >= args.size())
                throw UsageError{"missing value of " + name};
            m_values[name].push_back(args[++i]);
        }
    }
    bool has(const std::string &name) const { return m_values.count(name) > 0; }
    std::optional<std::string> get(const std::string &name) const
    {
        const auto it = m_values.find(name);
        if (it == m_values.end())
            return std::nullopt;
        if (it->second.size() > 1 && name != "--detail" && name != "--answer")
            throw UsageError{name + " given twice"};
        return it->second.back();
    }
    std::string require(const std::string &name) const
    {
        auto v = get(name);
        if (!v)
            throw UsageError{"missing " + name};
        return *v;
    }
    std::vector<std::string> all(const std::string &name) const
    {
        const auto it = m_values.find(name);
        return it == m_values.end() ? std::vector<std::string>{} : it->second;
    }

private:
    std::map<std::string, std::vector<std::string>> m_values;
};

inline int64_t wholeNumber(const std::string &text, const std::string &what)
{
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        throw UsageError{"not a whole number for " + what + ": " + text};
    return v;
}

inline base::Decimal amount(const std::string &text, const std::string &what)
{
    const auto v = base::Decimal::fromString(text);
    if (!v)
        throw UsageError{"not an amount for " + what + ": " + text};
    return *v;
}

inline base::Date dateOption(const std::string &text, const std::string &what)
{
    const auto d = base::Date::parse(text);
    if (!d)
        throw UsageError{"not a date (dd.MM.yyyy) for " + what + ": " + text};
    return *d;
}

// The console interaction answering questions from --answer DA|NU|RENUNT|OK, in order; a
// question with no answer left is answered as closing its window would.
class AnsweringInteraction : public ConsoleInteraction {
public:
    explicit AnsweringInteraction(const std::vector<std::string> &answers)
    {
        for (const auto &a : answers) {
            if (a == "DA")
                m_answers.push_back(storage::ResultDa);
            else if (a == "NU")
                m_answers.push_back(storage::ResultNu);
            else if (a == "RENUNT")
                m_answers.push_back(storage::ResultRenunt);
            else if (a == "OK")
                m_answers.push_back(storage::ResultOk);
            else
                throw UsageError{"--answer takes DA, NU, RENUNT or OK"};
        }
    }
    int message(const std::string &title, const std::string &text, int buttons, int kind) override
    {
        const int shown = ConsoleInteraction::message(title, text, buttons, kind);
        if (buttons == 0 || buttons == storage::ButtonOk || m_answers.empty())
            return shown;
        const int a = m_answers.front();
        m_answers.pop_front();
        return a;
    }

private:
    std::deque<int> m_answers;
};

// The data folder with its tables, or a message and false.
inline bool dataFolderReady(const Context &context)
{
    if (storage::tableExists(context.dataDir(), "Gospodar.dbf"))
        return true;
    std::cerr << "no household table in " << context.dataDir().string() << " (run kadrela-cli init first)\n";
    return false;
}

inline void printRows(engine::ResultSet rs)
{
    std::string out;
    for (int c = 0; c < rs.columnCount(); ++c)
        out += (c ? "\t" : "") + rs.columnName(c);
    out += '\n';
    for (rs.first(); !rs.eof(); rs.next()) {
        for (int c = 0; c < rs.columnCount(); ++c)
            out += (c ? "\t" : "") + engine::sql::displayText(rs.value(c));
        out += '\n';
    }
    std::cout << out << std::flush;
}

inline void printRows(const std::string &sql) { printRows(engine::Database().query(sql)); }

} // namespace kadrela::cli
