/*
 * Builds values of each type and converts between them. Each as... method switches on m_type and
 * reads the matching union member. Texts go through textView, which reads a missing shared string
 * as empty. The unnamed-namespace helpers trim blanks and fold case for the text conversions.
 */
#include "engine/value.h"

#include "engine/error.h"

#include <charconv>
#include <cmath>

namespace kadrela::engine {

namespace {

const std::string &emptyText()
{
    static const std::string empty;
    return empty;
}

// Only spaces and tabs are stripped from either end, not other whitespace.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Folds only ASCII a–z, so "true" and "TrUe" both match "TRUE"; a length mismatch fails at once.
bool equalsUpper(std::string_view s, std::string_view upper)
{
    if (s.size() != upper.size())
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i])
            return false;
    }
    return true;
}

} // namespace

Value Value::text(std::string utf8)
{
    Value v;
    v.m_type = Type::Text;
    // An empty text keeps m_text null instead of allocating; textView and asText read null as "",
    // so both forms compare equal.
    if (!utf8.empty())
        v.m_text = std::make_shared<const std::string>(std::move(utf8));
    return v;
}

Value Value::text(std::shared_ptr<const std::string> utf8)
{
    Value v;
    v.m_type = Type::Text;
    if (utf8 && !utf8->empty())
        v.m_text = std::move(utf8);
    return v;
}

Value Value::number(double value)
{
    Value v;
    v.m_type = Type::Number;
    // -0.0 == 0 holds, so negative zero is stored as 0.0 and formats as "0"; NaN compares false
    // and is kept as it is.
    v.m_number = value == 0 ? 0.0 : value; // no negative zero
    return v;
}

Value Value::date(base::Date value)
{
    Value v;
    v.m_type = Type::Date;
    v.m_day = value.dayNumber();
    return v;
}

Value Value::boolean(bool value)
{
    Value v;
    v.m_type = Type::Boolean;
    v.m_bool = value;
    return v;
}

std::string Value::formatNumber(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Inf" : "Inf";
    // Fixed format without a precision gives the shortest digits that read back as the same
    // double. The longest double in fixed form is about 330 characters, so 400 is enough.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

std::string_view Value::textView() const
{
    return m_type == Type::Text && m_text ? std::string_view(*m_text) : std::string_view();
}

std::string Value::asText() const
{
    switch (m_type) {
    case Type::Null:
        return {};
    case Type::Text:
        return m_text ? *m_text : emptyText();
    case Type::Number:
        return formatNumber(m_number);
    case Type::Date:
        return base::Date::fromDayNumber(m_day).toString();
    case Type::Boolean:
        return m_bool ? "True" : "False";
    }
    return {};
}

double Value::asNumber() const
{
    switch (m_type) {
    case Type::Null:
        return 0;
    case Type::Text: {
        // from_chars accepts a leading '-' but not '+', and in fixed format no exponent. So "+5"
        // reads 5, while "1e3" or "12abc" read 0.
        std::string_view s = trimmed(textView());
        if (!s.empty() && s.front() == '+')
            s.remove_prefix(1);
        double d = 0;
        auto res = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::fixed);
        if (res.ec != std::errc() || res.ptr != s.data() + s.size())
            return 0;
        return d;
    }
    case Type::Number:
        return m_number;
    case Type::Date:
        return m_day;
    case Type::Boolean:
        return m_bool ? 1 : 0;
    }
    return 0;
}

base::Date Value::asDate() const
{
    if (m_type == Type::Date)
        return base::Date::fromDayNumber(m_day);
    if (m_type == Type::Text) {
        std::string_view s = trimmed(textView());
        // dd.MM.yyyy is tried before YYYYMMDD; the error quotes the trimmed text.
        if (auto d = base::Date::parse(s))
            return *d;
        if (auto d = base::Date::parseYmd(s))
            return *d;
        throw Error("Invalid date value: " + std::string(s));
    }
    if (m_type == Type::Null)
        throw Error("Value is NULL, not a date");
    throw Error("Invalid date value: " + asText());
}

bool Value::asBoolean() const
{
    switch (m_type) {
    case Type::Null:
        return false;
    case Type::Text: {
        std::string_view s = trimmed(textView());
        return equalsUpper(s, "T") || equalsUpper(s, "Y") || equalsUpper(s, "DA")
            || equalsUpper(s, "TRUE");
    }
    case Type::Number:
        return m_number != 0;
    case Type::Date:
        // Any date reads as true.
        return true;
    case Type::Boolean:
        return m_bool;
    }
    return false;
}

bool operator==(const Value &a, const Value &b)
{
    // Types must match first, so number 12 never equals text "12" and a NaN number never equals
    // another.
    if (a.m_type != b.m_type)
        return false;
    switch (a.m_type) {
    case Value::Type::Null:
        return true;
    case Value::Type::Text:
        return a.textView() == b.textView();
    case Value::Type::Number:
        return a.m_number == b.m_number;
    case Value::Type::Date:
        return a.m_day == b.m_day;
    case Value::Type::Boolean:
        return a.m_bool == b.m_bool;
    }
    return false;
}

} // namespace kadrela::engine
