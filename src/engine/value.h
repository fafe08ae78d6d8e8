#pragma once
// One value of a table cell or of an expression: NULL, a text, a number, a date or a
// logical. Numbers are doubles, as in the dBase engine; texts are UTF-8 and shared, so
// copying a value never copies its characters.

#include "base/date.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kadrela::engine {

class Value {
public:
    enum class Type : uint8_t { Null, Text, Number, Date, Boolean };

    Value() = default; // NULL

    static Value text(std::string utf8);
    // A text shared with other values (the table cache hands out the same characters to
    // every cell that holds them).
    static Value text(std::shared_ptr<const std::string> utf8);
    static Value number(double value);
    static Value date(base::Date value);
    static Value boolean(bool value);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isText() const { return m_type == Type::Text; }
    bool isNumber() const { return m_type == Type::Number; }
    bool isDate() const { return m_type == Type::Date; }
    bool isBoolean() const { return m_type == Type::Boolean; }

    // Display text: a text as it is, a number in its shortest exact form ("12", "0.5",
    // "-3.25"), a date "dd.MM.yyyy", a logical "True"/"False", NULL "".
    std::string asText() const;
    // The characters of a Text value without copying them ("" for any other type).
    std::string_view textView() const;
    // A number as it is; a logical 1/0; a date its day number; a text the number it
    // spells (blanks around it allowed) or 0; NULL 0.
    double asNumber() const;
    // A date as it is; a text "dd.MM.yyyy" or "YYYYMMDD". Throws Error for anything else.
    base::Date asDate() const;
    // A logical as it is; a number other than 0; a text "T", "Y", "DA", "TRUE" (any case).
    bool asBoolean() const;

    // Same type and same value (texts compared exactly, numbers as doubles).
    friend bool operator==(const Value &a, const Value &b);

    // Shortest text that reads back as the same double, never in exponent form
    // ("100000000000000000000", "0.000001").
    static std::string formatNumber(double value);

private:
    std::shared_ptr<const std::string> m_text;
    union {
        double m_number = 0;
        int32_t m_day;
        bool m_bool;
    };
    Type m_type = Type::Null;
};

} // namespace kadrela::engine
