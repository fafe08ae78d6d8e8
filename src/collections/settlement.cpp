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

} // namespace

NewGroupBalance settleTaxGroup(const TaxGroupRow &row, int64_t amount, Date calc, int fiscalYear, DocumentKind kind,
                               bool suppressed, std::vector<SettlementLine> &out)
{
    const bool f = suppressed;
    const int64_t s = row.suma;
    int64_t r = row.rest;
    const int64_t red = kind == DocumentKind::AccountingNote ? 0 : row.red1;
    int64_t d = row.dator;
    int64_t p = row.depoz;
    // Carried increases are charged only where the balance shows them (not under suppression,
    // where the stored value stays as it is).
    int64_t m = f ? 0 : row.major;
    int64_t a = amount;
    Lines lines(out, row.grupa, "");

    auto finish = [&] { return NewGroupBalance{row.idres, s, r, red, d, p, f ? row.major : m}; };

    // The credit against the arrears and carried increases. A credit too small for both is set
    // against the arrears alone, as the balance shows it (RAM1 = DATOR - DEPOZ); what is left of
    // it then goes on to the current year.
    if (p > 0 && d + m > 0) {
        if (d + m <= p) {
            p -= d + m;
            d = 0;
            m = 0;
        } else if (d > 0) {
            const int64_t used = std::min(p, d);
            p -= used;
            d -= used;
        }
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
                const int64_t arrears = (m == 0 && inc == 0) ? a : share(a, t, d);
                const int64_t rest = a - arrears;
                lines.add(LineAmounts{.restanta = arrears, .majorest = rest});
                m -= rest;
                d -= arrears;
                a = 0;
            }
        }
    }

    // The current year.
    if (a > 0 && r > 0) {
        const Instalments split = splitInstalments(s, r);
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
        const int64_t i1 = split.unpaidFirst > 0 ? CalcMajorare(split.unpaidFirst, firstDue(fiscalYear), calc, f) : 0;
        if (calc <= secondDue(fiscalYear)) {
            if (a >= r + i1) {
                const int64_t extra = a - (r + i1);
                lines.add(LineAmounts{.depozit = extra, .curent = r, .major = i1});
                r = 0;
                p += extra;
            } else {
                // Nothing overdue (first instalment paid, no increase): all of it is current.
                const int64_t y = split.unpaidFirst + i1;
                const int64_t j = y > 0 ? share(a, y, i1, true) : 0;
                lines.add(LineAmounts{.curent = a - j, .major = j});
                r -= a - j;
            }
            return finish();
        }
        // After 30 September: the first instalment, then the second.
        const int64_t x1 = split.unpaidFirst + i1;
        if (a >= x1) {
            lines.add(LineAmounts{.curent = split.unpaidFirst, .major = i1});
            a -= x1;
            r -= split.unpaidFirst;
        } else {
            const int64_t j = share(a, x1, i1);
            lines.add(LineAmounts{.curent = a - j, .major = j});
            r -= a - j;
            return finish();
        }
        if (split.unpaidSecond > 0 && a > 0) {
            const int64_t i2 = CalcMajorare(split.unpaidSecond, secondDue(fiscalYear), calc, f);
            const int64_t x2 = split.unpaidSecond + i2;
            if (a >= x2) {
                lines.add(LineAmounts{.curent = split.unpaidSecond, .major = i2});
                a -= x2;
                r -= split.unpaidSecond;
            } else {
                const int64_t j = share(a, x2, i2);
                lines.add(LineAmounts{.curent = a - j, .major = j});
                r -= a - j;
                return finish();
            }
        }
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

NewDebitBalance settleDebit(const DebitRow &row, std::vector<SettlementLine> &out)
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
        const int64_t c = w == 0 ? a : share(a, v + w, v);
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
            out.debits.push_back(settleDebit(row, out.lines));
    return out;
}

} // namespace kadrela::collections
