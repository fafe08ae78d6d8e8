/*
 * Tests the DBF field codec: fixed-point formatting of numbers, encoding values into fixed-width
 * field bytes, errors that name the field and file, decoding bytes written by other programs,
 * checks on table definitions, and the read-back encoder. The encoded helper writes into a buffer
 * of exactly the field's length pre-filled with '#', so any byte the encoder leaves unwritten
 * shows up in the result. The read-back test compares encodeFieldReadBack with both the plain
 * encoder and the decoders, so the value handed to the cache equals what a later read of the file
 * gives.
 */
#include "base/date.h"
#include "engine/dbf/dbf_format.h"
#include "engine/error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace kadrela::engine;

namespace {

// The file name passed in only appears in error messages.
std::string encoded(const Value &v, const FieldInfo &f)
{
    std::string out(static_cast<size_t>(f.length), '#');
    dbf::encodeField(v, f, reinterpret_cast<unsigned char *>(out.data()), "T.dbf");
    return out;
}

} // namespace

TEST(DbfFormat, NumbersAreRoundedHalfAwayFromZeroOnTheirShortestDigits)
{
    struct Case {
        double value;
        int decimals;
        const char *text;
    } cases[] = {
        {1.005, 2, "1.01"},      // 1.00499999... in binary
        {2.675, 2, "2.68"},
        {-1.005, 2, "-1.01"},
        {0.5, 0, "1"},
        {-0.5, 0, "-1"},
        {2.5, 0, "3"},           // not to even
        {1.4999, 0, "1"},
        {-0.004, 2, "0.00"},     // no "-0.00"
        {9.995, 2, "10.00"},     // carry into a new digit
        {999.5, 0, "1000"},
        {123456789, 0, "123456789"},
        {0.1 + 0.2, 4, "0.3000"},
        {1e-7, 2, "0.00"},
        {12, 3, "12.000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dbf::formatFixed(c.value, c.decimals), c.text) << c.value << " to " << c.decimals;
}

TEST(DbfFormat, FieldsAreEncodedAsDbaseWritesThem)
{
    FieldInfo n62{"SUMA", 'N', 6, 2};
    FieldInfo n100{"IDGOS", 'N', 10, 0};
    FieldInfo c5{"ROL", 'C', 5, 0};
    FieldInfo d{"DATAI", 'D', 8, 0};
    FieldInfo l{"ACTIV", 'L', 1, 0};
    // In N(6,2), 12.3 is written with two decimals and right-aligned with spaces to width 6,
    // giving " 12.30".
    EXPECT_EQ(encoded(Value::number(12.3), n62), " 12.30");
    EXPECT_EQ(encoded(Value::number(-12.34), n62), "-12.34");
    // Null is written as spaces filling the whole field, whatever its type.
    EXPECT_EQ(encoded(Value(), n62), "      ");
    // Text going into a number field is trimmed and parsed. Blank text becomes a null number, not
    // zero.
    EXPECT_EQ(encoded(Value::text(" 7 "), n100), "         7");
    EXPECT_EQ(encoded(Value::text(""), n100), "          "); // blank text -> NULL number
    // 41.5 at 0 decimals rounds half away from zero to 42.
    EXPECT_EQ(encoded(Value::number(41.5), n100), "        42");
    EXPECT_EQ(encoded(Value::text("12"), c5), "12   ");
    // Trailing spaces are padding and are dropped before the length check, so "ab   " fits C(2).
    EXPECT_EQ(encoded(Value::text("ab   "), FieldInfo{"X", 'C', 2, 0}), "ab"); // padding is not content
    EXPECT_EQ(encoded(Value::text("ş"), FieldInfo{"X", 'C', 1, 0}), "\xBA");
    // Both letter forms are expected to encode to the same single byte.
    EXPECT_EQ(encoded(Value::text("ș"), FieldInfo{"X", 'C', 1, 0}), "\xBA"); // comma-below -> cedilla
    EXPECT_EQ(encoded(Value::text("ă"), FieldInfo{"X", 'C', 1, 0}), "\xE3"); // one byte on disk
    EXPECT_EQ(encoded(Value::date(*kadrela::base::Date::fromYmd(2013, 2, 28)), d), "20130228");
    // Text in dd.mm.yyyy form is parsed as a date and written as yyyymmdd.
    EXPECT_EQ(encoded(Value::text("01.03.2013"), d), "20130301");
    EXPECT_EQ(encoded(Value(), d), "        ");
    EXPECT_EQ(encoded(Value::boolean(true), l), "T");
    EXPECT_EQ(encoded(Value(), l), " ");
}

// Each case must throw an Error whose message contains the fragment and the file name
// "Gospodar.dbf".
TEST(DbfFormat, ValuesThatDoNotFitAreErrorsNamingTheField)
{
    struct Case {
        Value value;
        FieldInfo field;
        const char *fragment;
    } cases[] = {
        {Value::number(1000), {"SUMA", 'N', 3, 0}, "SUMA"},
        {Value::number(-0.4), {"CANT", 'N', 3, 1}, "CANT"}, // "-0.4" needs 4 characters
        {Value::number(99.995), {"SUMA", 'N', 5, 2}, "does not fit"}, // rounds to 100.00
        {Value::text("abc"), {"SUMA", 'N', 6, 0}, "Invalid number"},
        {Value::text("ABCDEF"), {"ROL", 'C', 5, 0}, "too long"},
        {Value::text("ăăăăăă"), {"ROL", 'C', 5, 0}, "ROL"},
        {Value::text("31.02.2013"), {"DATAI", 'D', 8, 0}, "Invalid date"},
        {Value::number(5), {"DATAI", 'D', 8, 0}, "DATAI"},
        {Value::date(*kadrela::base::Date::fromYmd(2013, 1, 1)), {"SUMA", 'N', 6, 0}, "Type mismatch"},
        {Value::text("poate"), {"ACTIV", 'L', 1, 0}, "ACTIV"},
    };
    for (const Case &c : cases) {
        std::string out(static_cast<size_t>(c.field.length), '#');
        try {
            dbf::encodeField(c.value, c.field, reinterpret_cast<unsigned char *>(out.data()), "Gospodar.dbf");
            // This line is reached only if no exception was thrown.
            ADD_FAILURE() << "no error for " << c.value.asText() << " in " << c.field.name;
        } catch (const Error &e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("Gospodar.dbf"), std::string::npos) << e.what();
        }
    }
}

TEST(DbfFormat, FieldBytesFromOtherWritersAreRead)
{
    // Leading spaces and a comma as the decimal point are accepted. Blanks, '*' fill and stray
    // characters give null rather than an error.
    EXPECT_EQ(dbf::decodeNumber("   12.50"), Value::number(12.5));
    EXPECT_EQ(dbf::decodeNumber("  -3"), Value::number(-3));
    EXPECT_EQ(dbf::decodeNumber("  12,5"), Value::number(12.5)); // comma as decimal point
    EXPECT_TRUE(dbf::decodeNumber("      ").isNull());
    EXPECT_TRUE(dbf::decodeNumber("******").isNull()); // overflow fill of some writers
    EXPECT_TRUE(dbf::decodeNumber("  1x2 ").isNull());
    EXPECT_EQ(dbf::decodeDate("20130105"), Value::date(*kadrela::base::Date::fromYmd(2013, 1, 5)));
    EXPECT_TRUE(dbf::decodeDate("        ").isNull());
    // An all-zero date means no date, so it reads as null.
    EXPECT_TRUE(dbf::decodeDate("00000000").isNull());
    EXPECT_TRUE(dbf::decodeDate("2013XX05").isNull());
    // Lower-case "y" counts as true, and "N" as false. Any other character, such as "?", gives
    // null.
    EXPECT_EQ(dbf::decodeLogical("y"), Value::boolean(true));
    EXPECT_EQ(dbf::decodeLogical("N"), Value::boolean(false));
    EXPECT_TRUE(dbf::decodeLogical("?").isNull());
    // Trailing spaces and NUL bytes are stripped, and the one byte 0xBA becomes ş in UTF-8.
    EXPECT_EQ(dbf::decodeTextUtf8("Mure\xBA  \0\0"), "Mureş");
}

// The rules checked: at least one field; a valid name, with 14 characters too many and a leading
// digit refused; names unique regardless of case; C length neither 0 nor 255; N at most 20 wide;
// and room for the decimal point. Type M is refused.
TEST(DbfFormat, TableDefinitionsAreChecked)
{
    struct Case {
        std::vector<FieldInfo> fields;
        const char *fragment;
    } cases[] = {
        {{}, "at least one field"},
        {{{"NUMEFOARTELUNG", 'C', 10, 0}}, "Invalid field name: NUMEFOARTELUNG"},
        {{{"1A", 'C', 10, 0}}, "Invalid field name"},
        {{{"ROL", 'C', 9, 0}, {"rol", 'C', 9, 0}}, "Duplicate field name: rol"},
        {{{"ROL", 'C', 0, 0}}, "ROL"},
        {{{"ROL", 'C', 255, 0}}, "ROL"},
        {{{"SUMA", 'N', 21, 0}}, "SUMA"},
        {{{"SUMA", 'N', 2, 2}}, "SUMA"}, // no room for the point
        {{{"M", 'M', 10, 0}}, "Invalid field definition"},
    };
    for (const Case &c : cases) {
        try {
            dbf::validateFields(c.fields, "X.dbf");
            ADD_FAILURE() << c.fragment;
        } catch (const Error &e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
        }
    }
    // A digit is allowed after the first character of a name, and N(9,4) leaves room for the
    // point.
    EXPECT_NO_THROW(dbf::validateFields({{"CANT", 'N', 9, 4}, {"L1A", 'N', 8, 4}, {"D", 'D', 8, 0}}, "X.dbf"));
}

// Field texts are read by a fast path for plain digits and by the full parser otherwise;
// both must give the double nearest to the text.
TEST(DbfFormat, NumbersReadAsTheNearestDouble)
{
    // The expected value comes from strtod. 9999999999999999 lies above 2^53, so it must round the
    // same way strtod does. "-0", "7." and ".5" test the edges of the digit forms.
    const char *texts[] = {"0.1", "-0.3", "123456.78", "0.000001", "999999999999999",
                           "9999999999999999", "12345678901234.5", "-0", "7.", ".5", "3.14159265358979"};
    for (const char *t : texts) {
        double expected = std::strtod(t, nullptr);
        EXPECT_EQ(dbf::decodeNumber(t), Value::number(expected)) << t;
    }
    // A lone sign, a second point or a lone point is not a number and gives null.
    EXPECT_TRUE(dbf::decodeNumber("-").isNull());
    EXPECT_TRUE(dbf::decodeNumber("1.2.3").isNull());
    EXPECT_TRUE(dbf::decodeNumber(".").isNull());
}

// The value a write hands to the cached contents must be what a later read of the file
// gives: the same bytes as the plain encoder, the same value as decoding them.
TEST(DbfFormat, TheValueReadBackIsWhatDecodingTheWrittenBytesGives)
{
    const FieldInfo text{"DENUM", 'C', 8, 0}, whole{"SUMA", 'N', 6, 0}, money{"CANT", 'N', 9, 4},
        flt{"F", 'F', 10, 2}, date{"DINDATA", 'D', 8, 0}, logical{"L", 'L', 1, 0};
    const struct Case {
        Value value;
        FieldInfo field;
    } cases[] = {
        {Value::text("ION"), text}, {Value::text(""), text}, {Value(), text}, {Value::text("ION  "), text},
        {Value::text("12345678"), text}, {Value::text("\xC4\x83" "a"), text}, {Value::text("\xC5\x9F" "coala"), text},
        {Value::number(42), text}, {Value::text(std::string("A\0", 2)), text},
        {Value::number(0), whole}, {Value::number(-0.0), whole}, {Value::number(-12345), whole},
        {Value::number(999999), whole}, {Value::number(12.5), whole}, {Value::number(-0.4), whole}, {Value(), whole},
        {Value::text(" 17 "), whole},
        {Value::number(3), money}, {Value::number(0.25), money}, {Value::number(1.00005), money},
        {Value::number(-999), money}, {Value::number(7), flt}, {Value::number(1.005), flt},
        {Value::date(*kadrela::base::Date::fromYmd(2013, 1, 1)), date}, {Value::text("01.02.2014"), date}, {Value(), date},
        {Value::boolean(true), logical}, {Value::text("NU"), logical},
    };
    for (const Case &c : cases) {
        // The plain encoder's bytes are the reference that the read-back encoder must reproduce
        // exactly.
        const std::string plain = encoded(c.value, c.field);
        std::string out(static_cast<size_t>(c.field.length), '#');
        const Value read =
            dbf::encodeFieldReadBack(c.value, c.field, reinterpret_cast<unsigned char *>(out.data()), "T.dbf");
        EXPECT_EQ(out, plain) << c.value.asText() << " in " << c.field.name;
        // This is what a later read would give: text through decodeTextUtf8, every other type
        // through decodeNonText.
        const Value decoded = c.field.type == 'C' ? Value::text(dbf::decodeTextUtf8(out))
                                                  : dbf::decodeNonText(c.field.type, out);
        EXPECT_EQ(read, decoded) << c.value.asText() << " in " << c.field.name;
        if (read.isNumber()) {
            // -0.0 written into N(6,0) must read back as +0, with its sign bit clear.
            EXPECT_FALSE(read.asNumber() == 0 && std::signbit(read.asNumber())) << "-0 reads back as 0";
        }
    }
    // Too long or too wide: the same refusal as the plain encoder.
    std::string out(8, '#');
    // Nine characters for C(8), and the seven digits of 1234567 for N(6,0), are both too wide.
    EXPECT_THROW(dbf::encodeFieldReadBack(Value::text("123456789"), text, reinterpret_cast<unsigned char *>(out.data()), "T.dbf"),
                 Error);
    EXPECT_THROW(dbf::encodeFieldReadBack(Value::number(1234567), whole, reinterpret_cast<unsigned char *>(out.data()), "T.dbf"),
                 Error);
}
