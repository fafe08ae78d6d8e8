// Record filters and locate, as result sets and tables use them.

#include "engine/cursor/locate.h"
#include "engine/cursor/record_filter.h"
#include "base/text.h"
#include "engine/error.h"

#include <gtest/gtest.h>

#include <map>

using kadrela::engine::Error;
using kadrela::engine::LocateKey;
using kadrela::engine::LocateOptions;
using kadrela::engine::RecordFilter;
using kadrela::engine::Value;

namespace {

// One record: ROL "12", NUMEP "IONESCU ION", IDCHIT -1, NR 3, IDGOS 5, GRUPA "Iluminat", DATAI 01.02.2013.
struct Record {
    // Field names in the order of their values; OBS comes last and holds a default-constructed
    // Value, which the cases below treat as a NULL field.
    std::vector<std::string> names{"ROL", "NUMEP", "IDCHIT", "NR", "IDGOS", "GRUPA", "DATAI", "OBS"};
    std::vector<Value> values{Value::text("12"),  Value::text("IONESCU ION"),   Value::number(-1),
                              Value::number(3),   Value::number(5),             Value::text("Iluminat"),
                              Value::date(*kadrela::base::Date::parse("01.02.2013")), Value()};
    // Finds a name case-insensitively, so "rol" and " ROL" differ but "rol" and "ROL" both give 0;
    // an unknown name gives -1, which the tests expect the filter and locate key to turn into an
    // Error when they are built.
    int index(std::string_view name) const
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (kadrela::base::equalsIgnoreCase(names[i], name))
                return static_cast<int>(i);
        return -1;
    }
    // Indexes the values with no check, so a -1 from index() must never reach it.
    Value read(int i) const { return values[static_cast<size_t>(i)]; }
};

} // namespace

// Each case pairs a filter text with whether the one record matches it; names are resolved when
// the filter is built, values are read through the second lambda only when matches() runs.
TEST(RecordFilter, TermsInTheProgramsSyntax)
{
    const Record r;
    const std::vector<std::pair<std::string, bool>> cases = {
        {"ROL='12'", true},
        {"rol='12'", true},
        {"ROL='1'", false},
        {"ROL='12 '", true}, // trailing blanks do not count
        {"NUMEP='ION*'", true},
        {"NUMEP='ION'", false},
        {"NUMEP='ion*'", false}, // case counts
        {"NUMEP='POP*'", false},
        {"IDCHIT=-1", true},
        {"IDCHIT=1", false},
        {"NR<>1", true},
        {"NR<>3", false},
        {"NR>1", true},
        {"IDGOS=(5) AND (GRUPA='Iluminat')", true},
        {"IDGOS=(5) AND (GRUPA='Salubritate')", false},
        {"IDGOS=(6) AND (GRUPA='Iluminat')", false},
        {"ROL='12' AND NUMEP='IONESCU*'", true},
        {"IDGOS=-500", false},
        {"DATAI='01.02.2013'", true},
        {"OBS='x'", false}, // NULL equals nothing
        {"", true},
    };
    for (const auto &[text, expected] : cases) {
        // The filter is given a name-to-index resolver rather than the record itself, and reads
        // fields by those indices later.
        const RecordFilter f(text, [&](std::string_view n) { return r.index(n); });
        EXPECT_EQ(f.matches([&](int i) { return r.read(i); }), expected) << text;
    }
}

TEST(RecordFilter, BadFiltersAreClearErrors)
{
    const Record r;
    // An unknown field, an operator with no operand, an unclosed quote and a dangling AND.
    for (const std::string text : {"NOSUCH=1", "ROL=", "ROL='12", "ROL='1' AND"}) {
        try {
            RecordFilter f(text, [&](std::string_view n) { return r.index(n); });
            ADD_FAILURE() << "accepted: " << text;
        } catch (const Error &e) {
            // Only the unknown field is expected in the message by name; the three syntax errors
            // must instead mention a position.
            EXPECT_NE(std::string(e.what()).find(text == "NOSUCH=1" ? "NOSUCH" : "position"), std::string::npos) << e.what();
        }
    }
}

TEST(Locate, ExactCaseInsensitiveAndLeadingPart)
{
    const Record r;
    struct Case {
        std::string fields;
        std::vector<Value> values;
        LocateOptions options;
        bool expected;
    };
    // From these cases, the first LocateOptions flag makes texts compare case-insensitively and
    // the second lets a key match a leading part, e.g. {false, true} lets "IONESCU" find "IONESCU
    // ION"; a text key also matches a number field and the reverse, and blanks around the
    // ';'-separated names are ignored.
    const std::vector<Case> cases = {
        {"IDGOS;GRUPA", {Value::number(5), Value::text("Iluminat")}, {}, true},
        {"IDGOS;GRUPA", {Value::number(5), Value::text("iluminat")}, {}, false},
        {"IDGOS;GRUPA", {Value::number(5), Value::text("iluminat")}, {true, false}, true},
        {"NUMEP", {Value::text("IONESCU")}, {}, false},
        {"NUMEP", {Value::text("IONESCU")}, {false, true}, true},
        {"NUMEP", {Value::text("ionescu")}, {true, true}, true},
        {"GRUPA", {Value::text("Iluminat")}, {false, true}, true},
        {"IDGOS", {Value::text("5")}, {}, true}, // a text key against a number field
        {"ROL", {Value::number(12)}, {}, true},
        {"OBS", {Value()}, {}, true},
        {" idgos ; grupa ", {Value::number(5), Value::text("Iluminat")}, {}, true},
    };
    for (const auto &c : cases) {
        const LocateKey key(c.fields, c.values, c.options, [&](std::string_view n) { return r.index(n); });
        EXPECT_EQ(key.matches([&](int i) { return r.read(i); }), c.expected) << c.fields;
    }
    // Building the key refuses an unknown field, and also a count of values that differs from the
    // count of fields (two fields, one value).
    EXPECT_THROW(LocateKey("IDGOS;NOSUCH", {Value::number(1), Value::number(2)}, {}, [&](std::string_view n) { return r.index(n); }),
                 Error);
    EXPECT_THROW(LocateKey("IDGOS;GRUPA", {Value::number(1)}, {}, [&](std::string_view n) { return r.index(n); }), Error);
}
