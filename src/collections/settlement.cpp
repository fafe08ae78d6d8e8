#include "collections/settlement.h"

#include "base/decimal.h"
#include "collections/increase.h"

#include <algorithm>

namespace kadrela::collections {

using base::Date;
using base::Decimal;

LineAmounts &LineAmounts::operator+=(const LineAmounts &o)
{
    restanta += o.restanta;
    majorest += o.majorest;
    depozit += o.depozit;
    curent += o.curent;
    major += o.major;
    reducere += o.reducere;
    return *this;
}

namespace {

Decimal dec(int64_t v) { return Decimal::fromInt(v); }

// part × whole / of, in whole lei by the rounding rule, with the ratio kept to four decimals.
int64_t share(int64_t part, int64_t of, int64_t whole, bool capAtOne = false)
{
    Decimal q = dec(part) / dec(of);
    if (capAtOne && q > Decimal::fromInt(1))
        q = Decimal::fromInt(1);
    return base::Round(q * dec(whole));
}

class Lines {
public:
    Lines(std::vector<SettlementLine> &out, std::string grupa, std::string denum)
        : m_out(out), m_grupa(std::move(grupa)), m_denum(std::move(denum))
    {
    }
    void add(const LineAmounts &a)
    {
        if (!a.isZero())
            m_out.push_back(SettlementLine{m_grupa, m_denum, a});
    }

private:
    std::vector<SettlementLine> &m_out;
    std::string m_grupa, m_denum;
};

// A payment A smaller than the arrears D, their carried increases M and this year's
// increase I on D. The arrears take their share of A; this year's increase on the arrears
// paid is what I falls by once the arrears are lower (it is reckoned again on what is left
// of D, so that part is paid now, as MAJOR); the rest of A lowers the carried increases.
// So the group's total falls by exactly A, whatever the rounding of the increases.
struct ArrearsPart {
    int64_t restanta = 0, majorest = 0, major = 0;
};

ArrearsPart payArrearsInPart(int64_t a, int64_t d, int64_t m, int64_t inc, int fiscalYear, Date calc, bool f)
{
    const auto increaseOn = [&](int64_t arrears) {
        return arrears > 0 ? CalcMajorare(arrears, firstOfJanuary(fiscalYear), calc, f) : 0;
    };
    // What paying x of the arrears costs with this year's increase on it.
    const auto cost = [&](int64_t x) { return x + inc - increaseOn(d - x); };
    const int64_t t = d + m + inc;
    int64_t x = (m == 0 && inc == 0) ? a : std::clamp<int64_t>(share(a, t, d), 0, d);
    // The share is proportional to the whole debt; where the carried increases are small or
    // negative it may cost more than was paid: the most of the arrears the payment covers.
    if (cost(x) > a) {
        int64_t lo = 0, hi = x; // cost(lo) <= a < cost(hi)
        while (hi - lo > 1) {
            const int64_t mid = lo + (hi - lo) / 2;
            (cost(mid) <= a ? lo : hi) = mid;
        }
        x = lo;
    } else if (m <= 0) {
        // Nothing carried to lower: as much of the arrears as the payment covers.
        while (x < d && cost(x + 1) <= a)
            ++x;
    }
    const int64_t major = inc - increaseOn(d - x);
    return ArrearsPart{x, a - x - major, major};
}

} // namespace

NewGroupBalance settleTaxGroup(const TaxGroupRow &row, int64_t amount, Date calc, int fiscalYear, DocumentKind kind,
                               bool suppressed, std::vector<SettlementLine> &out)
{
    const bool f = suppressed;
    const int64_t s = row.suma;
    int64_t r = row.rest;
    // The reduction shown counts for every kind of document: a note that left it out would
    // charge the household more than the total shown, or take it away from a group it did not
    // touch.
    (void)kind;
    const int64_t red = row.red1;
    int64_t d = row.dator;
    int64_t p = row.depoz;
    // Carried increases are charged only where the balance shows them (not under suppression,
    // where the stored value stays as it is).
    int64_t m = f ? 0 : row.major;
    int64_t a = amount;
    Lines lines(out, row.grupa, "");

    auto finish = [&] { return NewGroupBalance{row.idres, s, r, red, d, p, f ? row.major : m}; };

    // The credit against the arrears, as the balance shows it (RAM1 = DATOR - DEPOZ): the
    // carried increases stay where they are, so what is left of the credit lessens the base of
    // this year's increases exactly as shown, and the group owes the same after as before.
    if (p > 0 && d > 0) {
        const int64_t used = std::min(p, d);
        p -= used;
        d -= used;
    }
    // The credit against the current year.
    if (p > 0 && r > 0) {
        const int64_t x = r - red;
        if (x > p) {
            r -= p;
            p = 0;
        } else {
            p -= x;
            r = 0;
        }
    }
    // With credit left, the whole amount goes to the credit; a negative amount always draws
    // on it (the window never lets it go below the group's total).
    if ((p > 0 && a != 0) || a < 0) {
        lines.add(LineAmounts{.depozit = a});
        p += a;
        return finish();
    }
    if (a <= 0)
        return finish();

    // Arrears first, with their increase from 1 January.
    {
        const int64_t inc = d > 0 ? CalcMajorare(d, firstOfJanuary(fiscalYear), calc, f) : 0;
        const int64_t t = d + m + inc;
        if (t > 0) {
            if (a >= t) {
                lines.add(LineAmounts{.restanta = d, .majorest = m, .major = inc});
                a -= t;
                d = 0;
                m = 0;
            } else {
                const ArrearsPart part = payArrearsInPart(a, d, m, inc, fiscalYear, calc, f);
                lines.add(LineAmounts{.restanta = part.restanta, .majorest = part.majorest, .major = part.major});
                m -= part.majorest;
                d -= part.restanta;
                a = 0;
            }
        }
    }

    // The current year.
    if (a > 0 && r > 0) {
        if (calc <= firstDue(fiscalYear)) {
            if (a >= r - red) {
                const int64_t extra = a - (r - red);
                lines.add(LineAmounts{.depozit = extra, .curent = r, .reducere = red});
                r = 0;
                p += extra;
            } else {
                lines.add(LineAmounts{.curent = a});
                r -= a;
            }
            return finish();
        }
        // After 31 March: the instalments with their increases, the first one first. What
        // the current year owes with its increases, for a rest of `left`, as the balance shows it.
        const auto owed = [&](int64_t left) {
            TaxGroupRow probe;
            probe.suma = s;
            probe.rest = left;
            reckonTaxGroup(probe, calc, fiscalYear, BalanceRules{.suppressed = f}, true);
            return probe.deplata;
        };
        const int64_t full = owed(r);
        if (a >= full) {
            lines.add(LineAmounts{.depozit = a - full, .curent = r, .major = full - r});
            p += a - full;
            r = 0;
            return finish();
        }
        // In part: the most of the rest the payment covers with the increases that fall
        // away with it; a leu the rounding of the increases leaves over lowers the carried
        // increases, so the group owes exactly the amount less.
        int64_t lo = 0, hi = r; // full - owed(r - lo) <= a < full - owed(r - hi)
        while (hi - lo > 1) {
            const int64_t mid = lo + (hi - lo) / 2;
            (full - owed(r - mid) <= a ? lo : hi) = mid;
        }
        const int64_t paidIncrease = full - owed(r - lo) - lo;
        const int64_t over = a - lo - paidIncrease;
        lines.add(LineAmounts{.majorest = over, .curent = lo, .major = paidIncrease});
        r -= lo;
        m -= over;
        return finish();
    }

    // Whatever is left goes to the credit.
    if (a > 0) {
        lines.add(LineAmounts{.depozit = a});
        p += a;
    }
    return finish();
}

namespace {

NewClaimBalance settleClaim(const ClaimRow &row, std::vector<SettlementLine> &out)
{
    int64_t r = row.rest;
    int64_t s = row.suma;
    const int64_t a = row.achitat;
    Lines lines(out, row.grupa, row.docjus);
    const int64_t t = a - r;
    if (t >= 0) {
        // The arrears, then the current amount (an amount beyond both stays on the current
        // amount as an overpayment, so the line still adds up to what was paid).
        const int64_t current = t;
        lines.add(LineAmounts{.restanta = r, .curent = current});
        r = 0;
        s -= current;
    } else if (a >= 0) {
        lines.add(LineAmounts{.restanta = a});
        r -= a;
    } else {
        if (row.reduc > 0)
            lines.add(LineAmounts{.reducere = -a});
        else
            lines.add(LineAmounts{.curent = a});
        r -= a;
    }
    return NewClaimBalance{row.iddat, s, r};
}

// The most of the change a payment A below its total covers: the largest c with
// c + W - increase(SUMAC - c) <= A, starting from the proportional share.
int64_t debitPaidInPart(const DebitRow &row, int64_t a, Date calc)
{
    const int64_t v = row.sumac, w = row.major;
    const auto cost = [&](int64_t c) {
        DebitRow left = row;
        left.sumac = v - c;
        reckonDebit(left, calc);
        return c + w - left.major;
    };
    int64_t c = std::clamp<int64_t>(share(a, v + w, v), 0, v);
    if (cost(c) > a) {
        int64_t lo = 0, hi = c;
        while (hi - lo > 1) {
            const int64_t mid = lo + (hi - lo) / 2;
            (cost(mid) <= a ? lo : hi) = mid;
        }
        c = lo;
    } else {
        while (c < v && cost(c + 1) <= a)
            ++c;
    }
    return c;
}

NewDebitBalance settleDebit(const DebitRow &row, std::vector<SettlementLine> &out, Date calc)
{
    int64_t v = row.sumac;
    const int64_t w = row.major;
    const int64_t a = row.achitat;
    Lines lines(out, row.grupa, row.docjus);
    const int64_t t = a - v - w;
    if (t >= 0) {
        lines.add(LineAmounts{.curent = a - w, .major = w});
        v = -t;
    } else if (a >= 0) {
        // The increase is reckoned again on what is left of the change, so the part of the
        // payment that is increase is what the increase falls by.
        const int64_t c = w == 0 ? a : debitPaidInPart(row, a, calc);
        lines.add(LineAmounts{.curent = c, .major = a - c});
        v -= c;
    } else {
        lines.add(LineAmounts{.curent = a});
        v -= a;
    }
    return NewDebitBalance{row.iddeb, v};
}

} // namespace

Settlement settle(const Balance &balance, Date calc, int fiscalYear, DocumentKind kind, bool suppressed)
{
    Settlement out;
    out.kind = kind;
    for (const auto &row : balance.taxes)
        out.groups.push_back(settleTaxGroup(row, row.achitat, calc, fiscalYear, kind, suppressed, out.lines));
    for (const auto &row : balance.claims)
        if (row.achitat != 0)
            out.claims.push_back(settleClaim(row, out.lines));
    for (const auto &row : balance.debits)
        if (row.achitat != 0)
            out.debits.push_back(settleDebit(row, out.lines, calc));
    return out;
}

} // namespace kadrela::collections
