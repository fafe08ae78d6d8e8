#pragma once
// Calendar dates as the tables and the computations use them: a whole number of days
// since 30.12.1899 (the "day number"; 1 is 31.12.1899, 2 is 01.01.1900), shown and typed
// as "dd.MM.yyyy". The proleptic Gregorian calendar throughout; years 1 to 9999.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kadrela::base {

class Date {
public:
    // 30.12.1899, day number 0.
    constexpr Date() = default;

    // Any day number whose date lies in the years 1 to 9999; outside that range the
    // year arithmetic stays correct but toString() is not meaningful.
    static Date fromDayNumber(int32_t dayNumber);
    // Empty when the day does not exist (31.04, 29.02 of a common year, month 13, year 0).
    static std::optional<Date> fromYmd(int year, int month, int day);
    // "dd.MM.yyyy", also "d.M.yyyy"; blanks around the text are ignored. The year has
    // four digits. Empty for anything else or a day that does not exist.
    static std::optional<Date> parse(std::string_view text);
    // "YYYYMMDD" as dBase stores dates; empty for anything else.
    static std::optional<Date> parseYmd(std::string_view text);
    // The local date of Clock::now().
    static Date today();

    int32_t dayNumber() const { return m_dayNumber; }
    int year() const;
    int month() const;
    int day() const;
    // 1 Monday ... 7 Sunday.
    int dayOfWeek() const;

    std::string toString() const; // "dd.MM.yyyy"
    std::string toYmd() const;    // "YYYYMMDD"

    Date addDays(int days) const { return fromDayNumber(m_dayNumber + days); }
    // Same day of the month `months` later (or earlier); a day the target month lacks
    // becomes its last day (31.01 + 1 month = 28.02 or 29.02).
    Date addMonths(int months) const;
    Date addYears(int years) const { return addMonths(years * 12); }

    static bool isLeapYear(int year);
    static int daysInMonth(int year, int month);

    friend constexpr auto operator<=>(const Date &, const Date &) = default;
    friend constexpr bool operator==(const Date &, const Date &) = default;

private:
    explicit constexpr Date(int32_t dayNumber) : m_dayNumber(dayNumber) {}
    int32_t m_dayNumber = 0;
};

} // namespace kadrela::base
