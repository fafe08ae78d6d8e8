#pragma once
// The late-payment increase ("majorare") of one amount, and the split of a yearly tax into
// its two instalments. Every balance, settlement and document of the program reckons
// increases through these two routines.

#include "base/date.h"

#include <cstdint>

namespace kadrela::collections {

// The increase in whole lei owed on `amount` lei that fell due on `due`, reckoned on
// `calc`: 2% for every change of calendar month between the two dates (the day of the
// month plays no part), and for the time before 1 July 2010 a further 0.1% a day. 0 when
// `suppressed`, when `calc` is not after `due` or when the amount is not positive.
int64_t CalcMajorare(int64_t amount, base::Date due, base::Date calc, bool suppressed);

// The two instalments of a yearly tax S (SUMA) of which R (REST) is still unpaid. From 50
// lei up the tax is due in two halves (31 March and 30 September, the second the larger
// by 1 leu when S is odd) and payments count against the first half first; below 50 lei
// it is due whole on 31 March.
struct Instalments {
    int64_t unpaidFirst = 0;  // U1, never negative
    int64_t unpaidSecond = 0; // U2
    friend bool operator==(const Instalments &, const Instalments &) = default;
};
Instalments splitInstalments(int64_t suma, int64_t rest);

// The dates of the fiscal year the reckoning uses.
base::Date firstOfJanuary(int year);
base::Date firstDue(int year);  // 31 March
base::Date secondDue(int year); // 30 September

} // namespace kadrela::collections
