/*
 * Tests kadrela::base::Date: day numbers in both directions, parsing and printing of dd.mm.yyyy
 * and yyyymmdd text, month and day arithmetic, ordering, the weekday, and today() as read from the
 * settable Clock.
 */
#include "base/date.h"

#include "base/clock.h"

#include <gtest/gtest.h>

using kadrela::base::Date;

namespace {

struct DayNumberCase {
    int day, month, year;
    int32_t dayNumber;
};

TEST(DateTest, DayNumbersMatchTheTables)
{
    // Day 0 is 30.12.1899; the others are what dBase-era programs store for these dates.
    const DayNumberCase cases[] = {
        {30, 12, 1899, 0},     {31, 12, 1899, 1},     {1, 1, 1900, 2},        {28, 2, 1900, 60},
        {1, 3, 1900, 61},      {1, 1, 2000, 36526},   {29, 2, 2012, 40968},   {1, 1, 2013, 41275},
        {31, 12, 2013, 41639}, {1, 1, 1800, -36522},  {31, 12, 9999, 2958465},
    };
    // Each row is checked both ways, so fromYmd and fromDayNumber must stay inverse from 1800 to
    // 9999. 28.02.1900 is 60 and 01.03.1900 is 61, so no 29.02.1900 is counted.
    for (const auto &c : cases) {
        const auto date = Date::fromYmd(c.year, c.month, c.day);
        ASSERT_TRUE(date) << c.day << "." << c.month << "." << c.year;
        EXPECT_EQ(date->dayNumber(), c.dayNumber) << date->toString();
        const Date back = Date::fromDayNumber(c.dayNumber);
        EXPECT_EQ(back.year(), c.year);
        EXPECT_EQ(back.month(), c.month);
        EXPECT_EQ(back.day(), c.day);
    }
}

TEST(DateTest, ParsesAndFormatsDayMonthYear)
{
    // Parsing takes one-digit day and month and surrounding spaces, and toString always pads to
    // two digits. Empty text, impossible days, two-digit years, other separators, trailing text
    // and three-digit fields fail.
    EXPECT_EQ(Date::parse("05.03.2013")->toString(), "05.03.2013");
    EXPECT_EQ(Date::parse("5.3.2013")->toString(), "05.03.2013");
    EXPECT_EQ(Date::parse(" 31.12.2013 ")->dayNumber(), 41639);
    for (const char *bad : {"", "29.02.2013", "31.04.2013", "00.01.2013", "01.13.2013", "1.1.13", "01/01/2013",
                            "01.01.2013x", "001.01.2013", "..2013"})
        EXPECT_FALSE(Date::parse(bad)) << bad;
    EXPECT_TRUE(Date::parse("29.02.2012"));
    EXPECT_TRUE(Date::parse("29.02.2000"));
    // The century rule: 2000 is a leap year, 1900 is not.
    EXPECT_FALSE(Date::parse("29.02.1900"));
}

TEST(DateTest, YmdRoundTripsAndRejectsJunk)
{
    // toYmd writes eight digits with no separators and parseYmd reads them back. Seven digits,
    // month 13, dashes, blanks and 30 February fail.
    const Date d = *Date::fromYmd(2013, 7, 4);
    EXPECT_EQ(d.toYmd(), "20130704");
    EXPECT_EQ(Date::parseYmd("20130704"), d);
    for (const char *bad : {"2013074", "20131304", "2013-7-4", "        ", "20130230"})
        EXPECT_FALSE(Date::parseYmd(bad)) << bad;
}

TEST(DateTest, MonthArithmeticClampsToTheLastDay)
{
    struct Case {
        const char *from;
        int months;
        const char *to;
    };
    // A day past the target month's end is clamped to its last day, leap years counted. Negative
    // counts cross year ends: 10.05.2013 minus 25 months is 10.04.2011.
    const Case cases[] = {
        {"31.01.2013", 1, "28.02.2013"}, {"31.01.2012", 1, "29.02.2012"}, {"31.03.2013", -1, "28.02.2013"},
        {"15.11.2013", 2, "15.01.2014"}, {"15.01.2013", -1, "15.12.2012"}, {"29.02.2012", 12, "28.02.2013"},
        {"10.05.2013", -25, "10.04.2011"}, {"31.12.2013", 0, "31.12.2013"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Date::parse(c.from)->addMonths(c.months).toString(), c.to) << c.from << " + " << c.months;
    EXPECT_EQ(Date::parse("28.02.2013")->addDays(1).toString(), "01.03.2013");
    EXPECT_EQ(Date::parse("01.01.2013")->addDays(-1).toString(), "31.12.2012");
}

TEST(DateTest, OrderAndWeekday)
{
    EXPECT_LT(*Date::parse("31.12.2012"), *Date::parse("01.01.2013"));
    // dayOfWeek numbers Saturday 6; day 0, 30.12.1899, is one too.
    EXPECT_EQ(Date::parse("12.12.2026")->dayOfWeek(), 6); // a Saturday
    EXPECT_EQ(Date::fromDayNumber(0).dayOfWeek(), 6);
}

TEST(DateTest, TodayFollowsTheClock)
{
    using namespace std::chrono;
    // Noon UTC keeps the local date the same in every time zone within +-11 h.
    kadrela::base::Clock::set(sys_days{year{2013} / 3 / 15} + hours{12});
    EXPECT_EQ(Date::today().toString(), "15.03.2013");
    // EXPECT_EQ does not leave the test, so reset runs even after a failure; without it later
    // tests would read the fixed 2013 date.
    kadrela::base::Clock::reset();
}

} // namespace
