/*
 * A Date is one day number, with 30.12.1899 as day 0. Calendar fields are derived on demand by
 * shifting to days from 01.01.1970 and running the civil-calendar conversions, so year(), month()
 * and day() each redo the split. fromYmd is the checked way in and limits years to 1..9999, while
 * fromDayNumber takes any number. parse and parseYmd read "d.m.yyyy" and "yyyymmdd" texts, and
 * both end in fromYmd. today() reads Clock, so fixing the clock fixes today as well.
 */
#include "base/date.h"

#include "base/clock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace kadrela::base {

namespace {

// Days from 01.01.1970 for a proleptic Gregorian date, and back (H. Hinnant's
// civil-calendar algorithms: exact over the whole int range we use).
constexpr int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Counts years from March, so the leap day falls at the end of the year; January and February
    // belong to the previous year.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: (153 * monthIndex + 2) / 5 gives the days before each month,
    // March being index 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Each 400-year era has 146097 days; subtracting 719468 moves the origin from 01.03.0000 to
    // 01.01.1970.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Ymd {
    int year;
    int month;
    int day;
};

constexpr Ymd civilFromDays(int64_t z)
{
    // Inverse of daysFromCivil: back to a March-based count, then era, year of era, day of year
    // and month.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February move back into the following calendar year.
    return Ymd{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// Day number 0 is 30.12.1899.
constexpr int64_t kEpochOffset = -daysFromCivil(1899, 12, 30);
// 30.12.1899 lies 25569 days before 01.01.1970.
static_assert(kEpochOffset == 25569);

Ymd split(int32_t dayNumber) { return civilFromDays(static_cast<int64_t>(dayNumber) - kEpochOffset); }

// Reads 1..maxDigits decimal digits at text[pos]; advances pos.
std::optional<int> readNumber(std::string_view text, size_t &pos, size_t minDigits, size_t maxDigits)
{
    size_t n = 0;
    int value = 0;
    while (pos < text.size() && n < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++n;
    }
    // Fewer than minDigits digits fails; pos has still moved past the digits read.
    if (n < minDigits)
        return std::nullopt;
    return value;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// value (0 <= value < 10^width) as exactly width digits, zeros in front.
void putDigits(char *out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

} // namespace

bool Date::isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int Date::daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

Date Date::fromDayNumber(int32_t dayNumber) { return Date(dayNumber); }

std::optional<Date> Date::fromYmd(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return std::nullopt;
    return Date(static_cast<int32_t>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                                     kEpochOffset));
}

std::optional<Date> Date::parse(std::string_view text)
{
    text = trimmed(text);
    size_t pos = 0;
    const auto day = readNumber(text, pos, 1, 2);
    // Day and month take one or two digits each and must be followed by '.', so " 5.3.2024 " reads
    // as 05.03.2024.
    if (!day || pos >= text.size() || text[pos++] != '.')
        return std::nullopt;
    const auto month = readNumber(text, pos, 1, 2);
    if (!month || pos >= text.size() || text[pos++] != '.')
        return std::nullopt;
    const auto year = readNumber(text, pos, 4, 4);
    // Exactly four year digits, with nothing after them.
    if (!year || pos != text.size())
        return std::nullopt;
    return fromYmd(*year, *month, *day);
}

std::optional<Date> Date::parseYmd(std::string_view text)
{
    // Exactly 8 characters, all digits: "20240305" is 05.03.2024; a sign or separator makes one
    // readNumber fail.
    if (text.size() != 8)
        return std::nullopt;
    size_t pos = 0;
    const auto year = readNumber(text, pos, 4, 4);
    const auto month = readNumber(text, pos, 2, 2);
    const auto day = readNumber(text, pos, 2, 2);
    if (!year || !month || !day)
        return std::nullopt;
    return fromYmd(*year, *month, *day);
}

Date Date::today()
{
    const std::time_t t = std::chrono::system_clock::to_time_t(Clock::now());
    std::tm local{};
    localtime_r(&t, &local);
    // localtime_r turns the Clock time into the local calendar day.
    return *fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

int Date::year() const { return split(m_dayNumber).year; }
int Date::month() const { return split(m_dayNumber).month; }
int Date::day() const { return split(m_dayNumber).day; }

int Date::dayOfWeek() const
{
    // Day number 0 was a Saturday.
    const int r = static_cast<int>(((static_cast<int64_t>(m_dayNumber) + 5) % 7 + 7) % 7);
    return r + 1;
}

std::string Date::toString() const
{
    const Ymd ymd = split(m_dayNumber);
    // Years 0..9999 are written digit by digit into a fixed buffer; any other year goes through
    // snprintf.
    if (ymd.year >= 0 && ymd.year <= 9999) {
        char text[10];
        putDigits(text, ymd.day, 2);
        text[2] = '.';
        putDigits(text + 3, ymd.month, 2);
        text[5] = '.';
        putDigits(text + 6, ymd.year, 4);
        return std::string(text, sizeof text);
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", ymd.day, ymd.month, ymd.year);
    return buffer;
}

std::string Date::toYmd() const
{
    const Ymd ymd = split(m_dayNumber);
    if (ymd.year >= 0 && ymd.year <= 9999) {
        char text[8];
        putDigits(text, ymd.year, 4);
        putDigits(text + 4, ymd.month, 2);
        putDigits(text + 6, ymd.day, 2);
        return std::string(text, sizeof text);
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", ymd.year, ymd.month, ymd.day);
    return buffer;
}

Date Date::addMonths(int months) const
{
    const Ymd ymd = split(m_dayNumber);
    // Months counted from year 0: for 31.01.2024 plus 1 the index is 2024*12 + 1, which gives
    // February 2024 with the day cut to 29.
    const int64_t index = static_cast<int64_t>(ymd.year) * 12 + (ymd.month - 1) + months;
    // Floor division, so a negative index still gives a month of 1..12: index -1 gives year -1,
    // month 12.
    const int64_t year = index >= 0 ? index / 12 : (index - 11) / 12;
    const int month = static_cast<int>(index - year * 12) + 1;
    // Clamping keeps the date real: 31 March minus one month is 28 or 29 February.
    const int day = std::min(ymd.day, daysInMonth(static_cast<int>(year), month));
    return Date(static_cast<int32_t>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                                     kEpochOffset));
}

} // namespace kadrela::base
