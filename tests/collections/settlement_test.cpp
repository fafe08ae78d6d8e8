// The settlement of amounts inside their groups: the document lines and the new balances.

#include "collections/settlement.h"
#include "desk_fixture.h"

#include <gtest/gtest.h>

namespace kadrela::collections {
namespace {

using testing::day;

// Adds up the amounts of every line, so a case is checked on its group totals however
// settleTaxGroup splits them; no lines give a default LineAmounts.
LineAmounts sum(const std::vector<SettlementLine> &lines)
{
    LineAmounts out;
    for (const auto &l : lines)
        out += l.amounts;
    return out;
}

// Prints all six fields by name, so a failed comparison shows which field differs rather than only
// that the structs differ.
std::string show(const LineAmounts &a)
{
    return "RESTANTA " + std::to_string(a.restanta) + " MAJOREST " + std::to_string(a.majorest) + " DEPOZIT "
           + std::to_string(a.depozit) + " CURENT " + std::to_string(a.curent) + " MAJOR " + std::to_string(a.major)
           + " REDUCERE " + std::to_string(a.reducere);
}

// One row of the table: the group's balance, the settlement date, the amount and document kind,
// whether increases are suppressed, and the expected summed lines and new balance.
struct GroupCase {
    const char *what;
    TaxGroupRow row; // the SoldCalc amounts; red1 as the balance shows it
    const char *date;
    int64_t amount;
    DocumentKind kind;
    bool suppressed;
    LineAmounts line;          // the group's lines summed
    NewGroupBalance expected;  // idres 0
};

// The reference group: 100 of arrears with 10 of carried increases, a current debit of 200 of
// which 150 is still open, and a reduction of 20 that red1 may or may not show.
const TaxGroupRow kWorked{.suma = 200, .rest = 150, .reduc = 20, .dator = 100, .major = 10};
TaxGroupRow worked(int64_t red1)
{
    TaxGroupRow r = kWorked;
    r.red1 = red1;
    return r;
}
constexpr auto C = DocumentKind::Receipt;

TEST(SettleTaxGroupTest, Cases)
{
    // On 15 March, 244 = 100 + 10 + 150 + 4 − 20 earns the reduction, while 243 loses it and
    // leaves 243 − 114 = 129 on the current year. On 15 May the increase on the open 150 is 10,
    // and on 15 October it is 27. In the proportional case, 100 splits over 80 of arrears and 40
    // of increases as 80/120 × 100 ≈ 67 and 33, leaving 13 and 7.
    const GroupCase cases[] = {
        {"full payment with the reduction on 15 March", worked(20), "15.03.2013", 244, C, false,
         {.restanta = 100, .majorest = 10, .curent = 150, .major = 4, .reducere = 20}, {0, 200, 0, 20, 0, 0, 0}},
        {"one leu less: no reduction", worked(20), "15.03.2013", 243, C, false,
         {.restanta = 100, .majorest = 10, .curent = 129, .major = 4}, {0, 200, 21, 20, 0, 0, 0}},
        {"the worked group paid whole on 15 May", worked(0), "15.05.2013", 270, C, false,
         {.restanta = 100, .majorest = 10, .curent = 150, .major = 10}, {0, 200, 0, 0, 0, 0, 0}},
        {"200 on 15 May", worked(0), "15.05.2013", 200, C, false,
         {.restanta = 100, .majorest = 10, .curent = 80, .major = 10}, {0, 200, 70, 0, 0, 0, 0}},
        {"overpaid on 15 May: the rest to the credit", worked(0), "15.05.2013", 300, C, false,
         {.restanta = 100, .majorest = 10, .depozit = 30, .curent = 150, .major = 10}, {0, 200, 0, 0, 0, 30, 0}},
        {"the worked group paid whole on 15 October", worked(0), "15.10.2013", 287, C, false,
         {.restanta = 100, .majorest = 10, .curent = 150, .major = 27}, {0, 200, 0, 0, 0, 0, 0}},
        {"part of the first instalment on 15 October", worked(0), "15.10.2013", 150, C, false,
         // 22 left for 50 + 7: q = 0.3860, increase 2.70 -> 3
         {.restanta = 100, .majorest = 10, .curent = 19, .major = 21}, {0, 200, 131, 0, 0, 0, 0}},
        {"arrears and carried increases in proportion", {.dator = 80, .major = 40}, "15.01.2013", 100, C, false,
         {.restanta = 67, .majorest = 33}, {0, 0, 0, 0, 13, 0, 7}},
        {"first instalment paid, nothing overdue (no division by zero)", {.suma = 200, .rest = 100}, "15.05.2013", 50,
         C, false, {.curent = 50}, {0, 200, 50, 0, 0, 0, 0}},
        {"credit set against the arrears as shown, the carried increases kept, the rest lessens the current year",
         {.suma = 200, .rest = 150, .dator = 100, .depoz = 150, .major = 10}, "15.05.2013", 0, C, false, {},
         {0, 200, 100, 0, 0, 0, 10}},
        {"credit smaller than the arrears is set against them alone", {.dator = 100, .depoz = 30, .major = 10},
         "15.05.2013", 0, C, false, {}, {0, 0, 0, 0, 70, 0, 10}},
        {"with credit left the amount goes to the credit", {.depoz = 40}, "15.05.2013", 25, C, false,
         {.depozit = 25}, {0, 0, 0, 0, 0, 65, 0}},
        {"payment order draws the credit", {.depoz = 80}, "15.05.2013", -80, DocumentKind::PaymentOrder, false,
         {.depozit = -80}, {0, 0, 0, 0, 0, 0, 0}},
        {"an accounting note keeps the reduction shown", worked(20), "15.03.2013", 130, DocumentKind::AccountingNote,
         false, {.restanta = 100, .majorest = 10, .curent = 16, .major = 4}, {0, 200, 134, 20, 0, 0, 0}},
        {"suppressed: no increase charged, carried ones kept", worked(0), "15.05.2013", 270, C, true,
         {.restanta = 100, .depozit = 20, .curent = 150}, {0, 200, 0, 0, 0, 20, 10}},
        {"suppressed: part of the arrears is all arrears", worked(0), "15.05.2013", 60, C, true,
         {.restanta = 60}, {0, 200, 150, 0, 40, 0, 10}},
        {"no amount: the row is still rewritten, REDUC as shown", worked(20), "15.03.2013", 0, C, false, {},
         {0, 200, 150, 20, 100, 0, 10}},
    };
    // Each case starts on a fresh line vector, so no lines carry over from one case to the next.
    for (const auto &c : cases) {
        std::vector<SettlementLine> lines;
        const NewGroupBalance got = settleTaxGroup(c.row, c.amount, day(c.date), 2013, c.kind, c.suppressed, lines);
        const LineAmounts total = sum(lines);
        EXPECT_EQ(show(total), show(c.line)) << c.what;
        // The lines must add back to the amount paid, with reducere counted against it: 100 + 10 +
        // 150 + 4 − 20 = 244, or −80 drawn from the credit for the payment order.
        EXPECT_EQ(total.total(), c.amount) << c.what;
        EXPECT_EQ(got, c.expected) << c.what << ": REST " << got.rest << " REDUC " << got.reduc << " DATOR " << got.dator
                                   << " DEPOZ " << got.depoz << " MAJOR " << got.major;
    }
}

// A claim takes the amount on its arrears first and then on its current sum: 80 clears 30 and 50,
// while 40 clears 30 and leaves 40 of 50. A negative amount adds to the rest; it shows as a
// reduction when REDUC is set and as a negative current amount otherwise.
TEST(SettleClaimAndDebitTest, Cases)
{
    struct ClaimCase {
        int64_t suma, rest, reduc, amount;
        LineAmounts line;
        int64_t newSuma, newRest;
    };
    const ClaimCase claims[] = {
        {50, 30, 0, 80, {.restanta = 30, .curent = 50}, 0, 0},
        {50, 30, 0, 20, {.restanta = 20}, 50, 10},
        {50, 30, 0, 40, {.restanta = 30, .curent = 10}, 40, 0},
        {50, 30, 5, -5, {.reducere = 5}, 50, 35},
        {50, 30, 0, -5, {.curent = -5}, 50, 35},
    };
    for (const auto &c : claims) {
        Balance b;
        b.claims.push_back(ClaimRow{.iddat = 9, .grupa = "Amenzi", .docjus = "PV 1", .suma = c.suma, .rest = c.rest,
                                    .reduc = c.reduc, .achitat = c.amount});
        // With one claim and no tax groups or debits, the only line comes from the claim and is
        // named by its DOCJUS.
        const Settlement s = settle(b, day("15.05.2013"), 2013, C, false);
        ASSERT_EQ(s.lines.size(), 1u);
        EXPECT_EQ(s.lines[0].denum, "PV 1");
        EXPECT_EQ(show(s.lines[0].amounts), show(c.line)) << c.amount;
        EXPECT_EQ(s.claims[0].suma, c.newSuma) << c.amount;
        EXPECT_EQ(s.claims[0].rest, c.newRest) << c.amount;
    }

    struct DebitCase {
        int64_t sumac, major, amount;
        LineAmounts line;
        int64_t newSumac;
    };
    // An amount beyond sumac plus its increase stays on the current column and drives sumac
    // negative: 400 − 18 = 382 and 300 − 382 = −82.
    const DebitCase debits[] = {
        {300, 18, 318, {.curent = 300, .major = 18}, 0},
        {300, 18, 400, {.curent = 382, .major = 18}, -82},
        {300, 18, 100, {.curent = 94, .major = 6}, 206}, // 94 + the increase falling from 18 to 12 on 206
        {300, 0, 100, {.curent = 100}, 200},
        {300, 18, -50, {.curent = -50}, 350},
    };
    for (const auto &c : debits) {
        // When no increase is expected, the purchase is dated 10 June, after the 15 May
        // settlement, so no increase accrues.
        Balance b;
        // Bought on 10 February: 3 month changes to 15 May, 6% of 300 = 18.
        b.debits.push_back(DebitRow{.iddeb = 4, .grupa = "Impozit pe cladiri", .docjus = "Contract", .categ = "Cumparare",
                                    .pendata = c.major ? day("10.02.2013") : day("10.06.2013"), .sumac = c.sumac,
                                    .major = c.major, .achitat = c.amount});
        const Settlement s = settle(b, day("15.05.2013"), 2013, C, false);
        ASSERT_EQ(s.lines.size(), 1u);
        EXPECT_EQ(show(s.lines[0].amounts), show(c.line)) << c.amount;
        EXPECT_EQ(s.debits[0].sumac, c.newSumac) << c.amount;
    }
}

} // namespace
} // namespace kadrela::collections
