#pragma once
// The console of the document commands: messages as the other commands show them, a file
// the program would open printed as "opened: PATH", and questions answered from the
// --answer options the command was given (DA, NU, RENUNT, OK), in order; a question with
// no answer left is answered as closing its window would.

#include "cli/command.h"
#include "cli/console_interaction.h"

#include "base/date.h"
#include "engine/result_set.h"

#include <deque>
#include <optional>
#include <string>

namespace kadrela::cli {

class DocumentConsole : public ConsoleInteraction {
public:
    std::deque<int> answers;

    int message(const std::string &title, const std::string &text, int buttons, int kind) override;
    void openWithAssociatedProgram(const std::filesystem::path &file) override;
};

// Options of the form --name VALUE and flags --name, read off a command's arguments.
class Options {
public:
    // `flags` name the options that take no value; anything else starting with "--" takes
    // one. Other arguments are kept as positional, in order.
    Options(const Args &args, std::initializer_list<std::string> flags);
    std::optional<std::string> value(const std::string &name) const;
    std::vector<std::string> values(const std::string &name) const; // every occurrence, in order
    bool flag(const std::string &name) const;
    const std::vector<std::string> &positional() const { return m_positional; }
    // A required value; a UsageError when missing.
    std::string required(const std::string &name) const;
    // Every --answer as a message result; a UsageError for anything but DA, NU, RENUNT, OK.
    std::deque<int> answers() const;

private:
    std::vector<std::pair<std::string, std::string>> m_values;
    std::vector<std::string> m_flags;
    std::vector<std::string> m_positional;
};

base::Date parseDate(const std::string &text);      // dd.MM.yyyy or a UsageError
double parseNumber(const std::string &text);        // a number or a UsageError
int64_t parseIdentifier(const std::string &text);   // a whole number above 0 or a UsageError
int64_t parseWholeNumber(const std::string &text);  // a whole number or a UsageError

// A result set as `sql` prints a SELECT: a header line, then tab-separated values.
void printRows(engine::ResultSet &rs, const std::vector<std::string> &columns);

// The data folder must have been initialised (its household table exists); returns it.
std::filesystem::path requireDataFolder(const Context &context);

} // namespace kadrela::cli
