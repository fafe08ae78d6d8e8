/*
 * Reckons the late-payment increase on one amount and splits a yearly tax into its unpaid
 * instalments. Dates are compared and subtracted through base::Date. The fractional rates are
 * worked in Decimal and rounded back to whole lei only once, at the end.
 */
#include "collections/increase.h"

#include "base/decimal.h"

namespace kadrela::collections {

using base::Date;
using base::Decimal;

namespace {

// Calendar-month boundaries crossed from x to y.
int64_t monthsBetween(Date x, Date y) { return (y.year() * 12 + y.month()) - (x.year() * 12 + x.month()); }

Date ymd(int year, int month, int day) { return *Date::fromYmd(year, month, day); }

} // namespace

Date firstOfJanuary(int year) { return ymd(year, 1, 1); }
Date firstDue(int year) { return ymd(year, 3, 31); }
Date secondDue(int year) { return ymd(year, 9, 30); }

int64_t CalcMajorare(int64_t amount, Date due, Date calc, bool suppressed)
{
    if (suppressed || calc <= due || amount <= 0)
        return 0;
    const Decimal a = Decimal::fromInt(amount);
    const Date changeover = ymd(2010, 7, 1);
    Decimal early;
    Date point = due;
    // Only a due date before the changeover earns the daily part. It runs up to calc or the
    // changeover, whichever comes first. Example: due 31 March 2010 and calc 15 August 2010. End
    // is 1 July, so there are 4 month changes and 92 days, a rate of 8% + 9.2% = 17.2%. Then 1
    // month change from 1 July to calc adds 2%, so 1000 lei gives 192.
    if (due < changeover) {
        const Date end = calc < changeover ? calc : changeover;
        const int64_t days = end.dayNumber() - due.dayNumber();
        const Decimal rate = Decimal::fromScaled(200) * Decimal::fromInt(monthsBetween(due, end))
                             + Decimal::fromScaled(10) * Decimal::fromInt(days);
        early = a * rate;
        point = end;
    }
    // Reached only when calc is the changeover itself, since calc is after due.
    if (calc == point)
        return base::Round(early);
    // Early and late parts are summed before the single rounding.
    return base::Round(a * Decimal::fromScaled(200) * Decimal::fromInt(monthsBetween(point, calc)) + early);
}

// Example: S 101 splits 50 + 51. R 30 gives U1 0, U2 30. R 80 gives U1 29, U2 51.
Instalments splitInstalments(int64_t suma, int64_t rest)
{
    Instalments out;
    if (suma >= 50) {
        const int64_t first = suma / 2;
        const int64_t second = suma - first;
        if (rest <= second) {
            out.unpaidFirst = 0;
            out.unpaidSecond = rest;
        } else {
            out.unpaidFirst = rest - second;
            out.unpaidSecond = second;
        }
    } else {
        out.unpaidFirst = rest;
        out.unpaidSecond = 0;
    }
    if (out.unpaidFirst < 0)
        out.unpaidFirst = 0;
    return out;
}

} // namespace kadrela::collections
