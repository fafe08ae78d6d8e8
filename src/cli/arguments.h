#pragma once
// The one reader of a command's arguments. Each command (or each action of a command)
// declares what it takes: options with one value, flags, options that may repeat, and how
// many positional words. Anything else is a usage error (main prints it with the command's
// usage and exits 2, before anything is read or written): an unknown or misspelt option, an
// option without its value, an option given twice, too many or too few words, and a value
// of the wrong form when a typed getter reads it.
//
//     const Arguments o(args, {.values = {"--household", "--date"}, .flags = {"--virament"},
//                              .repeated = {"--pay"}});
//     const int64_t idgos = o.household();
//     const base::Date date = o.date("--date", base::Date::today());
//
// Every command takes --answer DA|NU|RENUNT|OK (repeatable) after its name: the answers to
// its questions, after the ones given before the command name.

#include "base/date.h"
#include "base/decimal.h"
#include "cli/command.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kadrela::cli {

struct Syntax {
    std::vector<std::string> values{};   // --name VALUE, at most once
    std::vector<std::string> flags{};    // --name, no value
    std::vector<std::string> repeated{}; // --name VALUE, any number of times, kept in order
    size_t minWords = 0;               // positional words
    size_t maxWords = 0;
};

class Arguments {
public:
    Arguments(const Args &args, const Syntax &syntax);

    bool has(const std::string &name) const; // a flag given, or an option with its value
    bool flag(const std::string &name) const { return has(name); }
    std::optional<std::string> text(const std::string &name) const;
    std::string text(const std::string &name, const std::string &fallback) const;
    std::string requiredText(const std::string &name) const;
    std::vector<std::string> all(const std::string &name) const; // a repeated option's values
    // The options and their values in the order given (for options whose order matters).
    const std::vector<std::pair<std::string, std::string>> &given() const { return m_given; }
    const std::vector<std::string> &words() const { return m_words; }

    std::optional<base::Date> date(const std::string &name) const;
    base::Date date(const std::string &name, base::Date fallback) const;
    base::Date requiredDate(const std::string &name) const;
    std::optional<int64_t> wholeNumber(const std::string &name) const;
    int64_t wholeNumber(const std::string &name, int64_t fallback) const;
    int64_t requiredWholeNumber(const std::string &name) const;
    std::optional<base::Decimal> money(const std::string &name) const;
    base::Decimal requiredMoney(const std::string &name) const;
    // --household IDGOS, required.
    int64_t household() const;
    // A roll number of a selection's interval (0 to 999999), 0 when not given.
    int64_t roll(const std::string &name) const;

    // The answers of --answer after the command name.
    const std::vector<std::string> &answers() const { return m_answers; }

private:
    std::vector<std::pair<std::string, std::string>> m_given;
    std::vector<std::string> m_flags;
    std::vector<std::string> m_words;
    std::vector<std::string> m_answers;
};

// The typed readers of one text, for values that are not an option's (words, parts of a
// LINE=AMOUNT pair). `what` names the value in the usage error.
base::Date dateIn(const std::string &text, const std::string &what);
int64_t wholeNumberIn(const std::string &text, const std::string &what);
int64_t identifierIn(const std::string &text, const std::string &what); // a whole number above 0
base::Decimal moneyIn(const std::string &text, const std::string &what);
// DA or NU.
bool yesNoIn(const std::string &text, const std::string &what);

// The answers --answer takes.
bool isAnswer(const std::string &text);

} // namespace kadrela::cli
