// The increase rule and the instalment split, against the office's worked figures.

#include "collections/increase.h"
#include "desk_fixture.h"

#include <gtest/gtest.h>

namespace kadrela::collections {
namespace {

using testing::day;

struct IncreaseCase {
    int64_t amount;
    const char *due;
    const char *calc;
    bool suppressed;
    int64_t expected;
};

TEST(CalcMajorareTest, MonthChangesAndTheDailyRateBefore2010)
{
    const IncreaseCase cases[] = {
        // 2% per change of calendar month, the day of the month plays no part.
        {1000, "31.03.2013", "31.03.2013", false, 0},
        {1000, "31.03.2013", "01.04.2013", false, 20},
        {1000, "31.03.2013", "30.04.2013", false, 20},
        {1000, "31.03.2013", "02.05.2013", false, 40},
        {1000, "31.03.2013", "31.12.2013", false, 180},
        {500, "01.01.2013", "31.01.2013", false, 0},
        {500, "01.01.2013", "01.02.2013", false, 10},
        // Across a year end.
        {100, "30.09.2012", "15.01.2013", false, 8},
        // Rounded by the money rule: 33 x 0.02 = 0.66 -> 1; 24 x 0.02 = 0.48 -> 0.
        {33, "31.03.2013", "01.04.2013", false, 1},
        {24, "31.03.2013", "01.04.2013", false, 0},
        // Nothing on a calculation date before the due date, on a non-positive amount, or suppressed.
        {1000, "31.03.2013", "15.03.2013", false, 0},
        {0, "31.03.2013", "31.12.2013", false, 0},
        {-500, "31.03.2013", "31.12.2013", false, 0},
        {1000, "31.03.2013", "31.12.2013", true, 0},
        // Before 1 July 2010 a further 0.1% a day, up to 1 July 2010 only:
        // 15.06 -> 01.07.2010 is 1 month change and 16 days: 1000 x (0.02 + 0.016) = 36.
        {1000, "15.06.2010", "01.07.2010", false, 36},
        // then 2% per month only: + 1 month change to August.
        {1000, "15.06.2010", "15.08.2010", false, 56},
        // calculated before the changeover: 10 days and no month change.
        {1000, "05.06.2010", "15.06.2010", false, 10},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CalcMajorare(c.amount, day(c.due), day(c.calc), c.suppressed), c.expected)
            << c.amount << " due " << c.due << " on " << c.calc;
}

TEST(InstalmentSplitTest, FirstHalfPaidFirstAndSmallTaxesWhole)
{
    struct Case {
        int64_t suma, rest;
        Instalments expected;
    };
    const Case cases[] = {
        {200, 150, {50, 100}}, // the worked group: halves of 100
        {200, 200, {100, 100}},
        {200, 100, {0, 100}},
        {101, 51, {0, 51}}, // odd tax: 50 and 51, only the second open
        {101, 52, {1, 51}},
        {49, 49, {49, 0}}, // under 50 lei: all due on 31 March
        {49, 20, {20, 0}},
        {200, 0, {0, 0}},
        {200, -30, {0, -30}}, // overpaid: the first never below 0
    };
    for (const auto &c : cases)
        EXPECT_EQ(splitInstalments(c.suma, c.rest), c.expected) << c.suma << "/" << c.rest;
}

} // namespace
} // namespace kadrela::collections
