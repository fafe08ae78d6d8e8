// The balance of one household: the worked tax group on three dates, the reduction rules,
// the credit, the suppression of increases, debit changes and claims, and the working
// tables as another dBase reader sees them.

#include "collections/balance.h"
#include "desk_fixture.h"
#include "run_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace kadrela::collections {
namespace {

using testing::day;

// Computes the balance of one household, taxes, debits and claims, and checks it against
// hand-worked figures. The fixture's balanceOn runs computeBalance for household kIdgos in 2013 on
// a given date. It passes the reductions that grantedReductions finds in the stored data for that
// same year. Rows put in through addGroup, addDebitRow, addClaimRow or straight SQL therefore
// count in the next call. Other tests call reckonTaxGroup or reckonDebit on a single row to
// isolate one rule. The last test writes the working dBase tables through BalanceTables, reads
// them back with Python's dbfread, and checks that they disappear with the object.
class BalanceTest : public testing::DeskFixture {
protected:
    Balance balanceOn(const char *date, BalanceRules rules = {})
    {
        // The granted reductions are read again on every call, so receipts inserted just before
        // balanceOn are taken into account.
        return computeBalance(dataDir(), kIdgos, day(date), 2013, rules,
                              grantedReductions(dataDir(), kIdgos, 2013));
    }
};

TEST_F(BalanceTest, WorkedGroupOnThreeDates)
{
    addGroup({.suma = 200, .rest = 150, .reduc = 20, .dator = 100, .major = 10});
    struct Case {
        const char *date;
        int64_t cur1, ram1, red1, major1, deplata;
    };
    // DEPLATA is CUR1 + RAM1 + MAJOR1. On 15 March that is 130 + 100 + 14 = 244, and CUR1 is 150
    // less the reduction of 20.
    const Case cases[] = {
        {"15.03.2013", 130, 100, 20, 14, 244}, // 4 on arrears
        {"15.05.2013", 150, 100, 0, 20, 270},  // 8 on arrears, 2 on the first instalment
        {"15.10.2013", 150, 100, 0, 37, 287},  // 18 + 7 + 2
    };
    for (const auto &c : cases) {
        const Balance b = balanceOn(c.date);
        ASSERT_EQ(b.taxes.size(), 1u);
        const auto &r = b.taxes[0];
        EXPECT_EQ(r.cur1, c.cur1) << c.date;
        EXPECT_EQ(r.ram1, c.ram1) << c.date;
        EXPECT_EQ(r.red1, c.red1) << c.date;
        EXPECT_EQ(r.major1, c.major1) << c.date;
        EXPECT_EQ(r.deplata, c.deplata) << c.date;
        // There is only one tax group and no claims or debits, so the household total equals that
        // group's DEPLATA.
        EXPECT_EQ(b.total, c.deplata) << c.date;
    }
}

TEST(ReckonTaxGroupTest, ReductionOnlyWhenEveryConditionHolds)
{
    struct Case {
        const char *what;
        int64_t suma, scutire;
        BalanceRules rules;
        bool granted;
        int64_t red1;
    };
    // Each row breaks exactly one condition of the default case. Only the natural-person row, and
    // the rows whose switch lifts the broken condition, get the reduction of 20.
    const Case cases[] = {
        {"natural person", 200, 0, {}, false, 20},
        {"legal person", 200, 0, {.naturalPerson = false}, false, 0},
        {"legal person, switch on", 200, 0, {.naturalPerson = false, .reductionLegal = true}, false, 20},
        {"under 50 lei", 49, 0, {}, false, 0},
        {"under 50 lei, switch on", 49, 0, {.bonus50 = true}, false, 20},
        {"already granted this year", 200, 0, {}, true, 0},
        {"exempted", 200, 30, {}, false, 0},
    };
    for (const auto &c : cases) {
        TaxGroupRow r;
        r.suma = c.suma;
        // REST equals SUMA, so nothing of this year's tax has been paid yet.
        r.rest = c.suma;
        r.reduc = 20;
        r.scutire = c.scutire;
        reckonTaxGroup(r, day("15.03.2013"), 2013, c.rules, c.granted);
        EXPECT_EQ(r.red1, c.red1) << c.what;
        // An exempted row owes nothing current. Otherwise CUR1 is SUMA less the reduction, for
        // example 200 - 20 = 180.
        EXPECT_EQ(r.cur1, c.scutire ? 0 : c.suma - c.red1) << c.what;
    }
    // No reduction after 31 March.
    TaxGroupRow late{.suma = 200, .rest = 200, .reduc = 20};
    reckonTaxGroup(late, day("01.04.2013"), 2013, {}, false);
    EXPECT_EQ(late.red1, 0);
    EXPECT_EQ(late.cur1, 200);
}

TEST(ReckonTaxGroupTest, CreditBeyondArrearsLessensTheOverdueBases)
{
    // Credit 130 against arrears 100: RAM1 -30; after 30 September the 30 left lessen the base
    // of 31 March (U1 = 20 -> 0, 10 still to absorb) and then of 30 September (U2 100 -> 90).
    TaxGroupRow r{.suma = 200, .rest = 120, .dator = 100, .depoz = 130};
    reckonTaxGroup(r, day("15.10.2013"), 2013, {}, false);
    EXPECT_EQ(r.ram1, -30);
    EXPECT_EQ(r.cur1, 120);
    // arrears net 0: no increase; first base 20-30 < 0: none; second 100-10 = 90 for 1 month: 2.
    EXPECT_EQ(r.major1, 2);
    // 92 = -30 of credit beyond the arrears, plus 120 current, plus an increase of 2.
    EXPECT_EQ(r.deplata, -30 + 120 + 2);
}

TEST(ReckonTaxGroupTest, SmallTaxHasNoSecondInstalmentAndSuppressionHidesCarriedIncreases)
{
    TaxGroupRow small{.suma = 49, .rest = 49};
    reckonTaxGroup(small, day("15.10.2013"), 2013, {}, false);
    EXPECT_EQ(small.major1, 7); // 49 x 0.14 = 6.86 -> 7, on 31 March only

    TaxGroupRow carried{.suma = 200, .rest = 150, .dator = 100, .major = 10};
    reckonTaxGroup(carried, day("15.10.2013"), 2013, {.suppressed = true}, false);
    EXPECT_EQ(carried.major1, 0);
    // With increases suppressed, neither the carried MAJOR of 10 nor any new increase is added:
    // 250 is CUR1 150 plus RAM1 100.
    EXPECT_EQ(carried.deplata, 250);
}

TEST(ReckonDebitTest, IncreasesOnlyOnPurchasesAndIncreasesAlreadyDue)
{
    struct Case {
        const char *categ;
        int64_t sumac;
        const char *pendata;
        int64_t major;
    };
    // Only the Cumparare and Majorare categories, with a positive amount and PENDATA not after the
    // date, get an increase.
    const Case cases[] = {
        {"Cumparare", 300, "01.03.2013", 18}, // 3 month changes to 15 June
        {"Majorare", 300, "01.03.2013", 18},
        {"Vanzare", 300, "01.03.2013", 0},
        {"Reducere", 300, "01.03.2013", 0},
        {"Taxa", 300, "01.03.2013", 0},
        {"Cumparare", -300, "01.03.2013", 0},
        {"Cumparare", 300, "16.06.2013", 0},
    };
    for (const auto &c : cases) {
        DebitRow r{.categ = c.categ, .pendata = day(c.pendata), .sumac = c.sumac};
        reckonDebit(r, day("15.06.2013"));
        EXPECT_EQ(r.major, c.major) << c.categ << " " << c.sumac << " " << c.pendata;
        // A debit's DEPLATA is its amount plus its increase, or the bare amount when no increase
        // applies.
        EXPECT_EQ(r.deplata, c.sumac + c.major);
    }
}

TEST_F(BalanceTest, HouseholdWithoutIncreasesStillPaysThemOnDebitChanges)
{
    addGroup({.suma = 200, .rest = 150, .dator = 100, .major = 10});
    addDebitRow("Impozit pe cladiri", "Cumparare", 300, "01.03.2013");
    // Suppression reaches the tax groups only: the debit still gets its 18, so the total is 250 +
    // (300 + 18).
    const Balance b = balanceOn("15.06.2013", {.suppressed = true});
    EXPECT_EQ(b.taxes[0].major1, 0);
    ASSERT_EQ(b.debits.size(), 1u);
    EXPECT_EQ(b.debits[0].major, 18);
    EXPECT_EQ(b.total, 250 + 318);
}

TEST_F(BalanceTest, ClaimsOpenOnlyAndTaxGroupsLeftToSoldCalc)
{
    addClaimRow("Amenzi", 50, 0);
    addClaimRow("Salubritate", 0, 30, 5);
    addClaimRow("Iluminat", 20, 0, 20);                   // nothing left to pay
    addClaimRow("Impozit pe teren intravilan", 80, 0);    // a tax group lives in SoldCalc
    addDebitRow("Impozit pe cladiri", "Vanzare", 0, "01.03.2013"); // settled
    // Of the five rows, only Amenzi and Salubritate stay open as claims: Iluminat's 20 is fully
    // covered, the tax-group name belongs to SoldCalc, and the debit of 0 is settled.
    const Balance b = balanceOn("15.06.2013");
    ASSERT_EQ(b.claims.size(), 2u);
    EXPECT_EQ(b.claims[0].grupa, "Amenzi");
    EXPECT_EQ(b.claims[0].cur1, 50);
    EXPECT_EQ(b.claims[0].deplata, 50);
    EXPECT_EQ(b.claims[1].rest1, 30);
    // For Salubritate, 30 is still due and DEPLATA is 25, which is 5 less.
    EXPECT_EQ(b.claims[1].deplata, 25);
    EXPECT_TRUE(b.debits.empty());
    // The total is the sum of the open claims' DEPLATA values, 50 + 25 = 75.
    EXPECT_EQ(b.total, 75);
}

TEST_F(BalanceTest, ReductionGrantedEarlierThisYearIsNotGrantedAgain)
{
    addGroup({.suma = 200, .rest = 100, .reduc = 20});
    addGroup({.grupa = "Impozit pe teren intravilan", .suma = 100, .rest = 100, .reduc = 10});
    // Receipt 1 is dated this year and grants the buildings reduction. Receipt 2 is dated December
    // 2012 and so falls outside the year passed to grantedReductions.
    db.execute("INSERT INTO " + table("Chitante.dbf")
               + " (IDCHIT, IDGOS, DATAI, GRUPA, REDUCERE) VALUES (1, 7, \"10.01.2013\", \"Impozit pe cladiri\", 20),"
                 " (2, 7, \"10.12.2012\", \"Impozit pe teren intravilan\", 10)");
    const Balance b = balanceOn("15.03.2013");
    EXPECT_EQ(b.taxes[0].red1, 0);  // granted on 10 January
    EXPECT_EQ(b.taxes[1].red1, 10); // last year's receipt does not count
}

TEST_F(BalanceTest, WorkingTablesReadByAnotherDbaseReader)
{
    addGroup({.suma = 200, .rest = 150, .reduc = 20, .dator = 100, .major = 10});
    addClaimRow("Amenzi", 50, 0);
    addDebitRow("Impozit pe cladiri", "Cumparare", 300, "01.03.2013", "Contract \"A\"");
    std::filesystem::path impozite, taxe, debite;
    {
        // The inner block ends the object's lifetime, so the checks after it see what its
        // destructor left behind.
        BalanceTables tables(appDir());
        const Balance b = balanceOn("15.05.2013");
        // write returns the household total it wrote.
        EXPECT_EQ(tables.write(b), b.total);
        impozite = tables.impozite();
        taxe = tables.taxe();
        debite = tables.debite();
        EXPECT_EQ(impozite.parent_path(), appDir());
        EXPECT_EQ(impozite.filename(), "Impozite0.dbf");
        // A second run re-creates them under the same names.
        tables.write(balanceOn("15.10.2013"));
        EXPECT_EQ(tables.impozite(), impozite);

        const std::string script =
            "import sys, dbfread\n"
            "for p in sys.argv[1:]:\n"
            "    for r in dbfread.DBF(p):\n"
            "        print(','.join(f'{k}={v}' for k, v in r.items()))\n";
        // The script goes through the SCRIPT environment variable and "$SCRIPT" in the shell
        // command, so its quotes and newlines need no escaping.
        const std::string cmd = "/usr/bin/python3 -c \"$SCRIPT\" " + impozite.string() + " " + taxe.string() + " "
                                + debite.string();
        setenv("SCRIPT", script.c_str(), 1);
        const std::string out = kadrela::testing::processOutput(cmd);
        // The expected figures are those of 15 October (MAJOR1 37, DEPLATA 287), because the
        // second write replaced the 15 May tables under the same name.
        EXPECT_NE(out.find("IDRES=1001,GRUPA=Impozit pe cladiri,SUMA=200,REST=150,REDUC=20,SCUTIRE=0,DATOR=100,"
                           "DEPOZ=0,MAJOR=10,TIP=I,CUR1=150,RAM1=100,MAJOR1=37,RED1=0,SCUT1=0,DEPLATA=287,ACHITAT=0"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("GRUPA=Amenzi,DENUM=Amenzi,DOCJUS=PV 12,NR=12,TIP=M,SUMA=50"), std::string::npos) << out;
        // dbfread returns DATE fields as Python dates, which print as year-month-day. The double
        // quotes in DOCJUS must come through unchanged.
        EXPECT_NE(out.find("DOCJUS=Contract \"A\",DENUM=,NR=3,CATEG=Cumparare,DINDATA=2013-02-01,PENDATA=2013-03-01,"
                           "SUMAINI=300,SUMAC=300,MAJOR=42,DEPLATA=342"),
                  std::string::npos)
            << out;
    }
    // Deleted with the object.
    EXPECT_FALSE(std::filesystem::exists(impozite));
    // The taxes and debits tables are removed with the object too, not only the taxes-per-group
    // table.
    EXPECT_FALSE(std::filesystem::exists(taxe));
    EXPECT_FALSE(std::filesystem::exists(debite));
}

} // namespace
} // namespace kadrela::collections
