// The roll page of a household: entries per group and the running balance.

#include "collections/roll_page.h"
#include "desk_fixture.h"
#include "xls/xl_workbook.h"

namespace kadrela::testing {
namespace {

// pay hard-codes IDGOS 7, IDANUL 1 and series AB, and reuses the receipt id as its number, so its
// document labels read Chit.<id>/<date>.
class RollPageTest : public DeskFixture {
protected:
    // TOTAL is derived as restanta + curent + major − reducere, with MAJOREST and DEPOZIT fixed at
    // 0: pay(41, ..., 130, 80, 20, 16) stores TOTAL 80 + 130 + 16 − 20 = 206. tip picks the
    // document kind and defaults to C.
    void pay(int64_t idchit, const char *date, const char *grupa, int64_t curent, int64_t restanta = 0,
             int64_t reducere = 0, int64_t major = 0, const char *tip = "C")
    {
        const auto n = [](int64_t v) { return std::to_string(v); };
        db.execute("INSERT INTO " + table("Chitante.dbf")
                   + " (IDCHIT, IDGOS, IDANUL, SERIA, NR, DATAI, GRUPA, RESTANTA, MAJOREST, DEPOZIT, CURENT, MAJOR,"
                     " REDUCERE, TOTAL, TIP) VALUES ("
                   + n(idchit) + ", 7, 1, \"AB\", " + n(idchit) + ", " + base::quoteSql(date) + ", " + base::quoteSql(grupa)
                   + ", " + n(restanta) + ", 0, 0, " + n(curent) + ", " + n(major) + ", " + n(reducere) + ", "
                   + n(restanta + curent + major - reducere) + ", " + base::quoteSql(tip) + ")");
    }
    std::string page() { return collections::rollPageText(buildPage()); }
    // Each page is built for the fixture household, year 2013, as of 20.05.2013.
    collections::RollPage buildPage() { return collections::buildRollPage(dataDir(), kIdgos, 2013, day("20.05.2013")); }
};

TEST_F(RollPageTest, GroupsWithOpeningDebitsAndPayments)
{
    addGroup({.grupa = "Impozit pe cladiri", .dator = 80, .major = 12});
    addClaimRow("Impozit pe cladiri", 200, 0, 0, "");
    addGroup({.grupa = "Impozit pe teren intravilan", .dator = 100, .depoz = 30});
    addClaimRow("Salubritate", 60, 25, 0, "Contract 4");
    pay(41, "15.05.2013", "Impozit pe cladiri", 130, 80, 20, 16);
    pay(42, "16.05.2013", "Salubritate", 40);

    // After the group and document come debit, credit, running balance and increases. Each balance
    // is the previous one plus the debit minus the credit: after receipt 41, 280 + (−20) − 190 =
    // 70, with the reduction of 20 shown as a negative debit. The teren group opens at its dator
    // 100 less its credit 30, which gives 70.
    EXPECT_EQ(page(),
              // the year's debit and a payment of 80 + 130 with a reduction of 20 and 16 of increases
              "IMPOZIT PE CLADIRI\tL.R. / L.P.\t80\t0\t80\t12\n"
              "IMPOZIT PE CLADIRI\tDebit 2013\t200\t0\t280\t0\n"
              "IMPOZIT PE CLADIRI\tChit.41/15.05.2013\t-20\t190\t70\t16\n"
              // no debit this year: a debit of 0, the opening balance carried unchanged
              "IMPOZIT PE TEREN INTRAVILAN\tL.R. / L.P.\t70\t0\t70\t0\n"
              "IMPOZIT PE TEREN INTRAVILAN\tDebit 2013\t0\t0\t70\t0\n"
              // no fine at all: an empty section
              "AMENZI\tL.R. / L.P.\t0\t0\t0\t0\n"
              // another claim: arrears carried in, the debit by its document, a payment
              "SALUBRITATE\tL.R./L.P.\t25\t0\t25\t0\n"
              "SALUBRITATE\tBD 12/10.02.2013\t60\t0\t85\t0\n"
              "SALUBRITATE\tChit.42/16.05.2013\t0\t40\t45\t0\n");
}

// With no debit line this year, the fine's 150 carried in is its only debit, and paying 150 as
// arrears brings the balance to 0.
TEST_F(RollPageTest, FinePaidWithoutADebitThisYearKeepsItsCredit)
{
    addClaimRow("AMENZI", 0, 150, 0, "PV 3");
    pay(50, "02.04.2013", "AMENZI", 0, 150);
    EXPECT_EQ(page(),
              "AMENZI\tL.R./L.P.\t150\t0\t150\t0\n"
              "AMENZI\tChit.50/02.04.2013\t0\t150\t0\t0\n");
}

// For an exempt household the increase column stays 0, yet the 12 of increases paid still count as
// credit: 80 + 12 = 92, which leaves 80 − 92 = −12.
TEST_F(RollPageTest, ExemptHouseholdShowsNoIncreasesAndCountsThemAsCredit)
{
    setHousehold("NOTAX=\"DA\"");
    addGroup({.grupa = "Impozit pe cladiri", .dator = 80, .major = 12});
    pay(41, "15.05.2013", "Impozit pe cladiri", 0, 80, 0, 12);
    const auto p = buildPage();
    EXPECT_TRUE(p.exempt);
    const std::string expected =
              "IMPOZIT PE CLADIRI\tL.R. / L.P.\t80\t0\t80\t0\n"
              "IMPOZIT PE CLADIRI\tDebit 2013\t0\t0\t80\t0\n"
              "IMPOZIT PE CLADIRI\tChit.41/15.05.2013\t0\t92\t-12\t0\n"
              "AMENZI\tL.R. / L.P.\t0\t0\t0\t0\n";
    EXPECT_EQ(collections::rollPageText(p), expected);
}

// The receipt kind picks the document prefix: C gives Chit., O gives O.P. and N gives N.C., each
// followed by number/date.
TEST_F(RollPageTest, PaymentKindsDebitChangesAndGroupOrder)
{
    addGroup({.grupa = "Impozit pe mijloace de transport", .dator = 10});
    addGroup({.grupa = "Impozit pe cladiri"});
    addDebitRow("Impozit pe cladiri", "", 40, "30.09.2013");
    pay(60, "10.03.2013", "Impozit pe cladiri", 40, 0, 0, 0, "O");
    pay(61, "11.03.2013", "Impozit pe mijloace de transport", 10, 0, 0, 0, "N");
    const auto text = page();
    // find yields npos when a text is absent, so the ASSERTs run first and the order checks
    // compare real positions.
    const auto at = [&](const char *s) { return text.find(s); };
    ASSERT_NE(at("IMPOZIT PE CLADIRI\tBD 3/01.02.2013\t40\t0\t40\t0\n"), std::string::npos) << text;
    ASSERT_NE(at("IMPOZIT PE CLADIRI\tO.P.60/10.03.2013\t0\t40\t0\t0\n"), std::string::npos) << text;
    ASSERT_NE(at("IMPOZIT PE MIJLOACE DE TRANSPORT\tN.C.61/11.03.2013\t0\t10\t0\t0\n"), std::string::npos) << text;
    // The four tax groups first, in their order, whatever the order of their rows.
    EXPECT_LT(at("IMPOZIT PE CLADIRI"), at("IMPOZIT PE MIJLOACE"));
    EXPECT_LT(at("IMPOZIT PE MIJLOACE"), at("AMENZI"));
}

// Patrimony joins each Datorii row as DENUM = CANT UM followed by "; ", the last one included;
// 58.21 keeps its decimals while 600 prints without any.
TEST_F(RollPageTest, PatrimonyAndHeaderComeFromTheHousehold)
{
    db.execute("INSERT INTO " + table("Datorii.dbf")
               + " (IDDAT, IDGOS, GRUPA, DENUM, DOCJUS, UM, CANT, SUMA2) VALUES (1, 7, \"Impozit pe cladiri\", \"Cladiri\", \"\","
                 " \"mp\", 58.21, 120), (2, 7, \"Impozit pe teren intravilan\", \"Curti\", \"\", \"mp\", 600, 20)");
    const auto p = buildPage();
    EXPECT_EQ(p.taxpayer, "POP ION");
    EXPECT_EQ(p.rol, "7");
    EXPECT_EQ(p.patrimony, "Cladiri = 58.21 mp; Curti = 600 mp; ");
    // A household id with no record makes buildRollPage throw rather than return an empty page.
    EXPECT_THROW(collections::buildRollPage(dataDir(), 99, 2013, day("20.05.2013")), std::runtime_error);
}

TEST_F(RollPageTest, SpreadsheetRowsStartAtTheCursorAndMoveIt)
{
    addGroup({.grupa = "Impozit pe cladiri", .dator = 80});
    const auto p = buildPage();
    xls::Workbook book(u"Rol");
    // The header is laid out around the cursor: the locality one row above it at row 4, the roll
    // number at 5, the taxpayer at 6, the column titles at 8 and the first entry at 10.
    int cursor = 5;
    collections::writeRollPage(book, book.sheet(0), p, cursor);
    const auto &s = book.sheet(0);
    EXPECT_EQ(s.text(4, 0), "Localitatea :DEALU");
    EXPECT_EQ(s.text(4, 9), "Nr.ROL");
    EXPECT_EQ(s.text(5, 9), "7");
    EXPECT_EQ(s.text(6, 3), "POP ION");
    EXPECT_EQ(s.text(8, 0), "TIP");
    EXPECT_EQ(s.text(8, 6), "DEBIT");
    // The first line: the group's name, its document, the amounts that are not 0.
    EXPECT_EQ(s.text(10, 0), "IMPOZIT PE CLADIRI");
    EXPECT_EQ(s.text(10, 3), "L.R. / L.P.");
    EXPECT_EQ(s.text(10, 6), "80");
    // An amount of 0 leaves its cell blank, and a group's later lines leave the name column empty.
    EXPECT_EQ(s.text(10, 7), "");
    EXPECT_EQ(s.text(11, 0), "");
    EXPECT_EQ(s.text(11, 3), "Debit 2013");
    // Three lines written (two of the group, one of AMENZI) down to row 13: the cursor two
    // rows past it.
    EXPECT_EQ(s.text(12, 0), "AMENZI");
    EXPECT_EQ(s.lastRow(), 12);
    EXPECT_EQ(cursor, 13 + 2);
}

} // namespace
} // namespace kadrela::testing
