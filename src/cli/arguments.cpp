// The argument reader of every command; it registers no command of its own.

#include "cli/arguments.h"

#include <algorithm>
#include <charconv>

namespace kadrela::cli {

namespace {

bool among(const std::vector<std::string> &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Phrases a count for the usage error: 1 gives "one word", 3 gives "3 words".
std::string wordCount(size_t n) { return n == 1 ? "one word" : std::to_string(n) + " words"; }

} // namespace

// The answer texts are matched exactly and case-sensitively.
bool isAnswer(const std::string &text) { return text == "DA" || text == "NU" || text == "RENUNT" || text == "OK"; }

// Reads args left to right in one pass. A value option consumes the next argument whatever it
// looks like, so "--date --virament" takes "--virament" as the date text.
Arguments::Arguments(const Args &args, const Syntax &syntax)
{
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Anything not starting with "--", including "-x", is a positional word, and so is
        // everything after a bare "--".
        if (optionsEnded || a.rfind("--", 0) != 0) {
            m_words.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        if (among(syntax.flags, a)) {
            m_flags.push_back(a);
            continue;
        }
        // --answer is accepted by every command without being declared in the syntax.
        const bool repeatable = a == "--answer" || among(syntax.repeated, a);
        if (!repeatable && !among(syntax.values, a))
            throw UsageError{"unknown option " + a};
        if (i + 1 >= args.size())
            throw UsageError{"missing the value of " + a};
        const std::string &value = args[++i];
        if (a == "--answer") {
            if (!isAnswer(value))
                throw UsageError{"--answer takes DA, NU, RENUNT or OK, not " + value};
            m_answers.push_back(value);
            continue;
        }
        // The duplicate check goes through text(), which finds the first stored pair. Repeated
        // options skip the check and keep every value in order.
        if (!repeatable && text(a))
            throw UsageError{a + " given twice"};
        m_given.emplace_back(a, value);
    }
    // When there are too many words, the error names the first extra one. Otherwise, with minWords
    // 1, maxWords 1 and no word, the message is "expected one word besides the options"; with
    // maxWords above minWords it says "at least".
    if (m_words.size() < syntax.minWords || m_words.size() > syntax.maxWords) {
        if (syntax.maxWords == 0)
            throw UsageError{"unexpected " + m_words.front()};
        if (m_words.size() > syntax.maxWords)
            throw UsageError{"unexpected " + m_words[syntax.maxWords]};
        throw UsageError{"expected " + (syntax.minWords == syntax.maxWords ? wordCount(syntax.minWords)
                                                                             : "at least " + wordCount(syntax.minWords))
                         + " besides the options"};
    }
}

// True for a flag or for a value option given at least once. --answer is never counted, since its
// values go to m_answers rather than m_given.
bool Arguments::has(const std::string &name) const { return among(m_flags, name) || text(name).has_value(); }

std::optional<std::string> Arguments::text(const std::string &name) const
{
    for (const auto &[n, v] : m_given)
        if (n == name)
            return v;
    return std::nullopt;
}

std::string Arguments::text(const std::string &name, const std::string &fallback) const
{
    return text(name).value_or(fallback);
}

std::string Arguments::requiredText(const std::string &name) const
{
    const auto v = text(name);
    if (!v)
        throw UsageError{"missing " + name};
    return *v;
}

// Every value of the name in the order given; empty when the option was not given.
std::vector<std::string> Arguments::all(const std::string &name) const
{
    std::vector<std::string> out;
    for (const auto &[n, v] : m_given)
        if (n == name)
            out.push_back(v);
    return out;
}

std::optional<base::Date> Arguments::date(const std::string &name) const
{
    const auto v = text(name);
    return v ? std::optional<base::Date>(dateIn(*v, name)) : std::nullopt;
}

base::Date Arguments::date(const std::string &name, base::Date fallback) const { return date(name).value_or(fallback); }

base::Date Arguments::requiredDate(const std::string &name) const { return dateIn(requiredText(name), name); }

std::optional<int64_t> Arguments::wholeNumber(const std::string &name) const
{
    const auto v = text(name);
    return v ? std::optional<int64_t>(wholeNumberIn(*v, name)) : std::nullopt;
}

int64_t Arguments::wholeNumber(const std::string &name, int64_t fallback) const
{
    return wholeNumber(name).value_or(fallback);
}

int64_t Arguments::requiredWholeNumber(const std::string &name) const { return wholeNumberIn(requiredText(name), name); }

std::optional<base::Decimal> Arguments::money(const std::string &name) const
{
    const auto v = text(name);
    return v ? std::optional<base::Decimal>(moneyIn(*v, name)) : std::nullopt;
}

base::Decimal Arguments::requiredMoney(const std::string &name) const { return moneyIn(requiredText(name), name); }

// The household identifier must be present and above 0.
int64_t Arguments::household() const { return identifierIn(requiredText("--household"), "--household"); }

// A missing option gives 0. A given value must first pass wholeNumberIn, so "abc" fails before the
// range check.
int64_t Arguments::roll(const std::string &name) const
{
    const int64_t rol = wholeNumber(name, 0);
    if (rol < 0 || rol > 999999)
        throw UsageError{name + " takes a roll number (0 to 999999), not " + std::to_string(rol)};
    return rol;
}

base::Date dateIn(const std::string &text, const std::string &what)
{
    const auto d = base::Date::parse(text);
    if (!d)
        throw UsageError{what + " takes a date dd.MM.yyyy, not " + text};
    return *d;
}

// An optional leading "+" is dropped, and the whole remaining text must parse as an int64_t. So
// "+12" gives 12, while "", "+", "12a" and values beyond the int64_t range are usage errors.
int64_t wholeNumberIn(const std::string &text, const std::string &what)
{
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
        throw UsageError{what + " takes a whole number, not " + text};
    return v;
}

// Rejects 0 and negatives after the whole-number check, so "0" fails here with the identifier
// message.
int64_t identifierIn(const std::string &text, const std::string &what)
{
    const int64_t v = wholeNumberIn(text, what);
    if (v <= 0)
        throw UsageError{what + " takes an identifier (a whole number above 0), not " + text};
    return v;
}

base::Decimal moneyIn(const std::string &text, const std::string &what)
{
    const auto v = base::Decimal::fromString(text);
    if (!v)
        throw UsageError{what + " takes an amount (digits, \".\" before the decimals), not " + text};
    return *v;
}

// Only the exact upper-case texts count; "da" is a usage error.
bool yesNoIn(const std::string &text, const std::string &what)
{
    if (text == "DA")
        return true;
    if (text == "NU")
        return false;
    throw UsageError{what + " takes DA or NU, not " + text};
}

} // namespace kadrela::cli
