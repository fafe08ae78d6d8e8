/*
 * Tests kadrela::base::Decimal, kept as a 64-bit integer scaled by 10000 (12 is 120000), and the
 * Round helper. It covers parsing and printing, the rounding each operation applies, overflow
 * reported as an exception and conversion from double.
 */
#include "base/decimal.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using kadrela::base::Decimal;
using kadrela::base::Round;

namespace {

// Parses a literal the test means as valid; a failed parse fails the test and yields a default
// Decimal so the test goes on.
Decimal dec(const char *text)
{
    const auto d = Decimal::fromString(text);
    EXPECT_TRUE(d) << text;
    return d.value_or(Decimal());
}

TEST(RoundTest, MoneyRoundingRule)
{
    struct Case {
        const char *x;
        int64_t expected;
    };
    // The expected values give positive amounts rounding half up (2.5 gives 3). Negative amounts
    // lose their fraction (-2.5 and -2.7 both give -2). The ten-digit rows need results past 32
    // bits.
    const Case cases[] = {
        {"0.5", 1},     {"-0.5", 0},  {"12.4999", 12}, {"2.5", 3},  {"2.49", 2},   {"-2.5", -2},
        {"-2.7", -2},   {"0", 0},     {"7", 7},        {"-7", -7},  {"99.9999", 100}, {"-0.0001", 0},
        {"2147483646.5", 2147483647}, {"-2147483648.9", -2147483648},
        // Past 32 bits: a town's ten-digit amounts.
        {"2147483647.5", 2147483648}, {"9999999999.4999", 9999999999}, {"9999999999.5", 10000000000},
        {"-9999999999.9", -9999999999},
    };
    // Each row goes through both the Decimal and the double overload, so the two must agree.
    for (const auto &c : cases) {
        EXPECT_EQ(Round(dec(c.x)), c.expected) << c.x;
        EXPECT_EQ(Round(std::stod(c.x)), c.expected) << c.x << " as a double";
    }
}

TEST(RoundTest, ADoubleBeyondADecimalsRangeIsAnError)
{
    // Doubles out of a Decimal's range, and NaN, throw std::overflow_error instead of returning a
    // wrapped value.
    EXPECT_THROW(Round(1e15), std::overflow_error);
    EXPECT_THROW(Round(-1e15), std::overflow_error);
    EXPECT_THROW(Round(std::numeric_limits<double>::quiet_NaN()), std::overflow_error);
}

TEST(DecimalTest, ParsesAndPrints)
{
    struct Case {
        const char *in;
        int64_t scaled;
        const char *shortest;
    };
    // Digits past the fourth decimal round ties to even on parsing: 0.00005 gives 0, 0.00015 gives
    // 2, 0.000051 gives 1. toString drops trailing zeros, and commas pass only as thousands
    // separators in groups of three.
    const Case cases[] = {
        {"12", 120000, "12"},        {"-1234.5678", -12345678, "-1234.5678"}, {".5", 5000, "0.5"},
        {"+3.", 30000, "3"},         {"1,234.50", 12345000, "1234.5"},        {" 0.10 ", 1000, "0.1"},
        {"0.00005", 0, "0"},         {"0.00015", 2, "0.0002"},                 {"0.000051", 1, "0.0001"},
        {"-0.00005", 0, "0"},
    };
    for (const auto &c : cases) {
        const Decimal d = dec(c.in);
        EXPECT_EQ(d.scaled(), c.scaled) << c.in;
        EXPECT_EQ(d.toString(), c.shortest) << c.in;
    }
    EXPECT_EQ(dec("-12,345,678.9").scaled(), -123456789000);
    // A decimal comma must not pass for a thousands separator: 1,5 is not 15.
    for (const char *bad : {"", "-", ".", "1.2.3", "12a", "1e5", "--1", "99999999999999999999", "1,5", "1,50",
                            ",123", "1234,567", "1,234,56", "1,234.5,6"})
        EXPECT_FALSE(Decimal::fromString(bad)) << bad;
}

TEST(DecimalTest, FixedDecimalsRoundHalfAwayFromZero)
{
    // Printing with a fixed count of decimals rounds half away from zero, unlike the arithmetic
    // below.
    EXPECT_EQ(dec("2.005").toString(2), "2.01");
    EXPECT_EQ(dec("-2.005").toString(2), "-2.01");
    EXPECT_EQ(dec("2.5").toString(0), "3");
    EXPECT_EQ(dec("-0.4").toString(0), "0");
    EXPECT_EQ(dec("7").toString(2), "7.00");
}

TEST(DecimalTest, ProductsAndQuotientsRoundTiesToEven)
{
    // 0.0125 * 0.5 = 0.00625 -> 0.0062 (even); 0.0135 * 0.5 = 0.00675 -> 0.0068 (even).
    EXPECT_EQ((dec("0.0125") * dec("0.5")).toString(), "0.0062");
    EXPECT_EQ((dec("0.0135") * dec("0.5")).toString(), "0.0068");
    EXPECT_EQ((dec("-0.0125") * dec("0.5")).toString(), "-0.0062");
    // Quotients round ties to even at the fourth decimal too: 0.0001 / 2 is 0.00005, which gives
    // 0.
    EXPECT_EQ((dec("1") / dec("3")).toString(), "0.3333");
    EXPECT_EQ((dec("2") / dec("3")).toString(), "0.6667");
    EXPECT_EQ((dec("-2") / dec("3")).toString(), "-0.6667");
    EXPECT_EQ((dec("0.0001") / dec("2")).toString(), "0");     // 0.00005 -> 0
    EXPECT_EQ((dec("0.0003") / dec("2")).toString(), "0.0002"); // 0.00015 -> 0.0002
    EXPECT_EQ((dec("1") / dec("-8")).toString(), "-0.125");
    EXPECT_EQ((dec("123456.78") * dec("0.02")).toString(), "2469.1356");
    EXPECT_EQ((dec("0.1") + dec("0.2")), dec("0.3")); // exact, unlike doubles
    // A default Decimal as divisor throws std::domain_error.
    EXPECT_THROW(dec("1") / Decimal(), std::domain_error);
}

TEST(DecimalTest, OverflowIsReportedNotWrapped)
{
    // Sums and products leaving the int64 range throw. Negating the smallest int64 throws as well,
    // since it has no positive counterpart.
    const Decimal big = Decimal::fromScaled(std::numeric_limits<int64_t>::max());
    EXPECT_THROW(big + dec("0.0001"), std::overflow_error);
    EXPECT_THROW(big * dec("2"), std::overflow_error);
    EXPECT_THROW(-Decimal::fromScaled(std::numeric_limits<int64_t>::min()), std::overflow_error);
}

TEST(DecimalTest, FromDoubleTakesTheNearestValue)
{
    // fromDouble takes the nearest four-decimal value: -1234.56789 becomes -1234.5679, and 2.675,
    // inexact in binary, still prints as 2.675.
    EXPECT_EQ(Decimal::fromDouble(0.1).scaled(), 1000);
    EXPECT_EQ(Decimal::fromDouble(-1234.56789).scaled(), -12345679);
    EXPECT_EQ(Decimal::fromDouble(2.675).toString(), "2.675");
    // 0.03125 is exactly representable and a tie at the fifth decimal: ties to even.
    EXPECT_EQ(Decimal::fromDouble(0.03125).scaled(), 312);
    EXPECT_EQ(Decimal::fromDouble(0.03135).scaled(), 314); // binary value just above the tie
    EXPECT_EQ(Decimal::fromDouble(1e-30).scaled(), 0);
    EXPECT_EQ(Decimal::fromDouble(123456789012.0).toString(), "123456789012");
    // Whole numbers on both sides of the shortcut for them, and past the largest amount.
    EXPECT_EQ(Decimal::fromDouble(-42.0).scaled(), -420000);
    // 899999999999999 times 10000 is about 9.0e18, within int64 (about 9.22e18); 1e15 times 10000
    // is 1e19, which is not, hence the throw below.
    EXPECT_EQ(Decimal::fromDouble(899999999999999.0).scaled(), 8999999999999990000);
    EXPECT_EQ(Decimal::fromDouble(910000000000000.0).scaled(), 9100000000000000000);
    EXPECT_THROW(Decimal::fromDouble(1e15), std::overflow_error);
    EXPECT_DOUBLE_EQ(dec("-12.3456").toDouble(), -12.3456);
    EXPECT_THROW(Decimal::fromDouble(1e300), std::overflow_error);
    EXPECT_THROW(Decimal::fromDouble(std::numeric_limits<double>::infinity()), std::overflow_error);
}

} // namespace
