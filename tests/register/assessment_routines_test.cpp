// The tax routines on pages held in memory: each case states the patrimony and the
// constants, and the expected figures are worked out from the tax rules by hand.

#include "register/assessment_buildings.h"
#include "register/assessment_land.h"
#include "register/assessment_other.h"
#include "register/assessment_vehicles.h"

#include <gtest/gtest.h>

namespace kadrela::reg {
namespace {

using base::Decimal;

Decimal d(const char *text) { return *Decimal::fromString(text); }
// Whole-lei decimals for rates, areas and amounts that need no fraction.
Decimal n(int64_t v) { return Decimal::fromInt(v); }

// The locality written here matters: the row-rule test expects every reassessed row to carry this
// household's satul ("SAT") in place of the stored one.
HouseholdContext natural()
{
    HouseholdContext h;
    h.idgos = 7;
    h.satul = "SAT";
    h.rol = "12";
    return h;
}

// Differs from natural() only in legalPerson, so paired cases isolate the person type.
HouseholdContext legal()
{
    HouseholdContext h = natural();
    h.legalPerson = true;
    return h;
}

// Throws instead of returning null, so a missing row fails the test with the row's description
// rather than crashing on a dereference; the reference points into rows, which must outlive it.
const AssessmentRow &row(const AssessmentRows &rows, std::string_view group, std::string_view description)
{
    const AssessmentRow *r = rows.find(group, description);
    if (!r)
        throw std::runtime_error("no row " + std::string(description));
    return *r;
}

// --- Houses ---------------------------------------------------------------------------

TEST(HouseValue, AreaIncreaseAgeAndHouseOrder)
{
    // The area is kept as text so two-decimal areas like 150.01 reach houseValue exactly.
    struct Case {
        const char *area;
        int age;
        int order;
        const char *expected;
    };
    // 100 lei/m2 throughout. Above 150 m2 every started 50 m2 adds 5 %; older than 30
    // years x 0.9, older than 50 x 0.8; the second, third and fourth house x 1.65, 2.5, 4.
    const Case cases[] = {
        {"150", 0, 1, "15000"},       // no increase at 150 m2
        {"150.01", 0, 1, "15751.05"}, // 15001 x 1.05
        {"200", 0, 1, "21000"},       // 20000 x 1.05
        {"200.01", 0, 1, "22001.1"},  // 20001 x 1.10
        {"100", 30, 1, "10000"},
        {"100", 31, 1, "9000"},
        {"100", 50, 1, "9000"},
        {"100", 51, 1, "8000"},
        {"100", 0, 0, "10000"}, // inherited
        {"100", 0, 2, "16500"},
        {"100", 0, 3, "25000"},
        {"100", 0, 4, "40000"},
        {"0", 0, 4, "0"},
        // 250 m2: (250 - 150 + 49.99) / 50 = 2.9998, two blocks: 25000 x 1.10 = 27500,
        // 60 years x 0.8 = 22000, third house x 2.5 = 55000.
        {"250", 60, 3, "55000"},
    };
    // Started 50 m2 blocks above 150 follow the formula beside the 250 m2 case: 150.01 gives (0.01
    // + 49.99) / 50 = 1 block, 200 gives 1.9998 -> 1 block, and 200.01 gives exactly 2 blocks,
    // hence the jump from 1.05 to 1.10.
    for (const auto &c : cases) {
        EXPECT_EQ(houseValue(d(c.area), n(100), c.age, c.order), d(c.expected))
            << c.area << " m2, " << c.age << " years, order " << c.order;
    }
}

// The band depends on the years between valuation and the fiscal year: up to 3 years uses
// rates[0], 4 or 5 years rates[1], more than 5 rates[2], and a valuation after the fiscal year
// also falls in the highest band; a depreciated building ignores the date and pays rates[0] on 85
// % of its value.
TEST(LegalBuildingTax, RateByYearsSinceValuation)
{
    // Three distinct percentages make the chosen band visible in the result: 10000 at 1, 10 or 30
    // % gives 100, 1000 or 3000.
    const std::array<Decimal, 3> rates{n(1), n(10), n(30)};
    struct Case {
        int year;
        bool depreciated;
        int32_t expected;
    };
    // The years sit on each side of every band edge (3|4 and 5|6 years) and include one valuation
    // after the fiscal year.
    const Case cases[] = {
        {2013, false, 100},  // valued in the fiscal year
        {2010, false, 100},  // 3 years
        {2009, false, 1000}, // 4 years
        {2008, false, 1000}, // 5 years
        {2007, false, 3000}, // 6 years
        {2014, false, 3000}, // valued after the fiscal year
        {2000, true, 85},    // fully depreciated: 10000 x 0.85 x 1 %
        {2013, true, 85},
    };
    // Day and month are the same in every case, so only the year separates them.
    for (const auto &c : cases)
        EXPECT_EQ(legalBuildingTax(n(10000), *base::Date::fromYmd(c.year, 6, 30), c.depreciated, rates), c.expected)
            << c.year << (c.depreciated ? " depreciated" : "");
    // Whole lei per building: 333 x 10 % = 33.3 -> 33, 335 x 10 % = 33.5 -> 34.
    EXPECT_EQ(legalBuildingTax(n(333), *base::Date::fromYmd(2009, 1, 1), false, rates), 33);
    // 33.5 giving 34 shows that halves round up to the next whole leu.
    EXPECT_EQ(legalBuildingTax(n(335), *base::Date::fromYmd(2009, 1, 1), false, rates), 34);
}

TEST(Buildings, NaturalPersonTotalsItsHouses)
{
    AssessmentConstants c;
    // The indices follow the page choices of house 1 (type position 0, zone B, rank IV), which is
    // why 160 m2 is priced at 800; house 2 (position 1, zone A, rank II) uses the 200 below.
    c.ic[0][1][4] = n(800); // ICZBR4
    c.ic[1][0][2] = n(200); // IC2ZAR2
    // icred is the percentage reduction; for a natural person it is applied to the rounded tax and
    // rounded itself.
    c.icred = n(10);
    // Page 2 starts cleared with zone A and rank IV as defaults; houses 3 and 4 are left empty, so
    // they must contribute nothing.
    auto page = PageValues::cleared(2, PageDefaults{"A", "IV"});
    // House 1: 160 m2, 1990, "1 SAU 2", zone B, rank IV, first house:
    //   160 x 800 = 128000, one block: x 1.05 = 134400, 23 years: unchanged.
    page.setNumber("NumericEdit2", n(160));
    page.setNumber("NumericEdit3", n(1990));
    page.setPosition("ComboBox3", 0);
    page.setText("ComboBox4", "B");
    page.setText("ComboBox5", "IV");
    // Nr1C holds the house's order; position 1 is the first house, so no multiplier.
    page.setPosition("Nr1C", 1);
    // House 2: 50 m2, 1950, "3,4 SAU 5", zone A, rank II, second house:
    //   50 x 200 = 10000, 63 years: x 0.8 = 8000, x 1.65 = 13200.
    page.setNumber("NumericEdit4", n(50));
    page.setNumber("NumericEdit5", n(1950));
    page.setPosition("ComboBox6", 1);
    page.setText("ComboBox7", "A");
    page.setText("ComboBox8", "II");
    // Position 2 marks the second house, which brings in the 1.65 multiplier.
    page.setPosition("Nr2C", 2);
    // Houses 3 and 4 have no area. Total 147600 -> 0.1 % = 147.6 -> 148 lei, reduction
    // 10 % = 14.8 -> 15 lei.
    AssessmentRows rows(natural(), {});
    assessBuildings(page, c, rows);
    const auto &r = row(rows, kGroupBuildings, "Cladiri");
    EXPECT_EQ(r.suma2, n(148));
    EXPECT_EQ(r.suma, n(148));
    // CANT is the sum of the areas entered, 160 + 50 = 210 m2; the houses without area add
    // nothing.
    EXPECT_EQ(r.cant, n(210));
    EXPECT_EQ(r.um, "mp");
    EXPECT_EQ(r.reducp, n(10));
    // 148 x 10 % = 14.8, rounded to 15 for a natural person, unlike the legal-person cases below.
    EXPECT_EQ(r.reduc, n(15));

    // Exempt from buildings: amount 0, the percentage still shown.
    HouseholdContext exempt = natural();
    // scclad exempts the household from buildings: the amount and the reduction drop to 0, but
    // reducp still shows 10.
    exempt.scclad = true;
    AssessmentRows exemptRows(exempt, {});
    assessBuildings(page, c, exemptRows);
    const auto &e = row(exemptRows, kGroupBuildings, "Cladiri");
    EXPECT_EQ(e.suma2, n(0));
    EXPECT_EQ(e.reducp, n(10));
    EXPECT_EQ(e.reduc, n(0));
}

TEST(Buildings, LegalPersonReductionOnlyWithTheBonusAndUnrounded)
{
    AssessmentConstants c;
    // Value 12345 is valued 1 year before the fiscal year (1 %, 123) and value 1000 five years
    // before (10 %, 100), so the bands of legalBuildingTax give 223.
    c.cotaPJC = {n(1), n(10), n(30)};
    c.icred = n(7);
    auto page = PageValues::cleared(2, PageDefaults{});
    // Switches the page to the legal-person panel, whose value and valuation-date fields are
    // filled below instead of the house fields.
    page.setLegalPersonPanel(true);
    page.setNumber("CladJur1", n(12345)); // valued 2012: 1 % = 123.45 -> 123
    page.setDate("DataEval1", *base::Date::fromYmd(2012, 3, 1));
    page.setNumber("CladJur2", n(1000)); // valued 2008: 10 % = 100
    page.setDate("DataEval2", *base::Date::fromYmd(2008, 3, 1));
    // Total 223; with the bonus 7 % = 15.61, left to the whole-lei field.

    for (bool bonus : {false, true}) {
        // The same page and constants are reused; only bonifPJ changes, so the amount and CANT
        // must not depend on it.
        c.bonifPJ = bonus;
        AssessmentRows rows(legal(), {});
        assessBuildings(page, c, rows);
        const auto &r = row(rows, kGroupBuildings, "Cladiri");
        EXPECT_EQ(r.suma2, n(223));
        EXPECT_EQ(r.um, "Lei-Val.");
        // For a legal person CANT is the sum of the inventory values, 12345 + 1000, in "Lei-Val."
        // rather than m2.
        EXPECT_EQ(r.cant, n(13345));
        EXPECT_EQ(r.reducp, bonus ? n(7) : n(0));
        EXPECT_EQ(r.reduc, bonus ? d("15.61") : n(0));
    }
}

TEST(Annexes, NaturalAndLegalPerson)
{
    AssessmentConstants c;
    // The expected figures apply the annex rates divided by 1000: 150 becomes 0.15 per m2 and 75
    // becomes 0.075.
    c.ia[0][0][4] = n(150); // IA1ZAR4
    c.ia[1][2][1] = n(75);  // IA2ZCR1
    // iared is the annex reduction; icred is set too because the legal-person part shows icred
    // while applying iared.
    c.iared = n(5);
    c.icred = n(10);
    c.cotaPJCA = {n(2), n(10), n(30)};
    // Annex 1 sets no zone or rank, so it takes the page defaults A and IV, which select
    // ia[0][0][4].
    auto page = PageValues::cleared(3, PageDefaults{"A", "IV"});
    // Annex 1: 30 m2 of "1 SAU 2" in A/IV, 1970 (43 years): 30 x 0.15 = 4.5, x 0.9 = 4.05.
    page.setNumber("NumericEdit11", n(30));
    page.setNumber("NumericEdit10", n(1970));
    page.setPosition("ComboBox16", 0);
    // Annex 2: 41 m2 of "3,4 SAU 5" in C/I, 2000: 41 x 0.075 = 3.075.
    page.setNumber("NumericEdit1", n(41));
    page.setNumber("NumericEdit16", n(2000));
    page.setPosition("ComboBox1", 1);
    page.setText("ComboBox2", "C");
    page.setText("ComboBox18", "I");
    // 7.125 -> 7 lei, reduction 7 x 5 % = 0.35 left unrounded.
    AssessmentRows rows(natural(), {});
    assessAnnexes(page, c, rows);
    const auto &r = row(rows, kGroupBuildings, "Cladiri-Anexe");
    EXPECT_EQ(r.suma2, n(7));
    // CANT adds the two annex areas, 30 + 41 = 71 m2.
    EXPECT_EQ(r.cant, n(71));
    EXPECT_EQ(r.reducp, n(5));
    EXPECT_EQ(r.reduc, d("0.35"));

    // Legal person: 5000 valued 2011 at 2 % = 100, 3000 depreciated at 3000 x 0.85 x 2 % = 51.
    // With the bonus the buildings' percentage is shown, the annexes' one is applied:
    // 151 x 5 % = 7.55 -> 8.
    page.setLegalPersonPanel(true);
    page.setNumber("ValInvCAPJ1", n(5000));
    page.setDate("DataECA1", *base::Date::fromYmd(2011, 1, 1));
    page.setNumber("ValInvCAPJ2", n(3000));
    // Annex 2 has no valuation date; marked as depreciated, it is taxed at 85 % of its value at
    // the first rate whatever its date.
    page.setChecked("AmoCA2", true);
    c.bonifPJ = true;
    AssessmentRows legalRows(legal(), {});
    assessAnnexes(page, c, legalRows);
    const auto &l = row(legalRows, kGroupBuildings, "Cladiri-Anexe");
    EXPECT_EQ(l.suma2, n(151));
    EXPECT_EQ(l.cant, n(8000));
    EXPECT_EQ(l.reducp, n(10));
    // Here the legal-person reduction is rounded to whole lei, unlike the 15.61 left unrounded for
    // buildings.
    EXPECT_EQ(l.reduc, n(8));
}

// --- Land -------------------------------------------------------------------------------

TEST(Extravilan, ExemptionIsUsedUpAcrossCategories)
{
    AssessmentConstants c;
    // ec is indexed by category and zone; the three rates give 60, 70 and 0.5 x 40 = 20 lei before
    // the exemption.
    c.ec[0][0] = n(60); // EC1ZA
    c.ec[1][2] = n(70); // EC2ZC
    c.ec[2][4] = n(40); // EC3ZE
    c.ered = n(7);
    auto page = PageValues::cleared(1, PageDefaults{});
    page.setNumber("EC1ZA", n(1));
    page.setNumber("EC2ZC", n(1));
    // Category 3 gets 0.5 ha in zone E, priced at 40, and 0.25 ha in zone A below, whose rate is
    // 0.
    page.setNumber("EC3ZE", d("0.5"));
    page.setNumber("EC3ZA", d("0.25")); // rate 0: counts in the area only

    struct Case {
        // scte is the household's exemption in lei, used up category by category in page order.
        int64_t scte;
        bool legalPerson;
        bool bonus;
        int cat1, cat2, cat3;
        bool reduction;
    };
    const Case cases[] = {
        // 60, 70 and 20 lei before the exemption.
        {0, false, false, 60, 70, 20, true},
        {100, false, false, 0, 30, 20, true}, // 100 covers 60, then 40 of the 70
        {150, false, false, 0, 0, 0, true},   // 130 used, 20 more covers category 3
        {0, true, false, 60, 70, 20, true},   // legal person without the bonus, no exemption
        {100, true, false, 0, 30, 20, false}, // ... with an exemption: no reduction
        {100, true, true, 0, 30, 20, true},
    };
    // The constants are shared across cases, so bonifPJ is set again on each pass.
    for (const auto &k : cases) {
        HouseholdContext h = k.legalPerson ? legal() : natural();
        h.scte = k.scte;
        c.bonifPJ = k.bonus;
        AssessmentRows rows(h, {});
        assessExtravilan(page, c, rows);
        // Eleven rows are written whether or not a category has area, so a later reassessment
        // finds each row.
        ASSERT_EQ(rows.rows().size(), 11u) << "a row for every category";
        const auto labels = extravilanCategories();
        const int expected[3] = {k.cat1, k.cat2, k.cat3};
        for (int i = 0; i < 3; ++i) {
            const auto &r = row(rows, kGroupExtravilan, labels[size_t(i)]);
            EXPECT_EQ(r.suma2, n(expected[i])) << "SCTE " << k.scte << " category " << i + 1;
            EXPECT_EQ(r.reducp, k.reduction ? n(7) : n(0));
            // Expected reductions round each category's amount: 70 x 7 % = 4.9 -> 5, 20 x 7 % =
            // 1.4 -> 1, 30 x 7 % = 2.1 -> 2.
            EXPECT_EQ(r.reduc, k.reduction ? n(base::Round(n(expected[i]) * n(7) / n(100))) : n(0));
            EXPECT_EQ(r.um, "ha");
        }
        // Category 3's quantity adds both zones, 0.5 + 0.25 = 0.75 ha, even though zone A is
        // priced at 0.
        EXPECT_EQ(row(rows, kGroupExtravilan, labels[2]).cant, d("0.75"));
        // The last category has no area and so no amount.
        EXPECT_EQ(row(rows, kGroupExtravilan, labels[10]).suma2, n(0));
    }
}

TEST(Extravilan, ExemptionAppliesBeforeRounding)
{
    // 1.2345 ha at 40 lei = 49.38; an exemption of 10 leaves 39.38 -> 39.
    AssessmentConstants c;
    // Category 1, zone A; its row is labelled "Teren arabil".
    c.ec[0][0] = n(40);
    auto page = PageValues::cleared(1, PageDefaults{});
    page.setNumber("EC1ZA", d("1.2345"));
    HouseholdContext h = natural();
    h.scte = 10;
    AssessmentRows rows(h, {});
    assessExtravilan(page, c, rows);
    EXPECT_EQ(row(rows, kGroupExtravilan, "Teren arabil").suma2, n(39));
}

TEST(Intravilan, YardLandAndCategoriesWithTheirExemptions)
{
    AssessmentConstants c;
    // icc holds doubles per zone for yard land: zone A 1000 m2 x 0.123456 = 123.456 and zone B 500
    // m2 x 0.2 = 100.
    c.icc = {0.123456, 0.2, 0, 0, 0};
    c.iaIntra[0] = {20, 10, 0, 0, 0};
    // Reductions round to whole lei: 223 x 10 % = 22.3 -> 22 and 36 x 10 % = 3.6 -> 4.
    c.iired = 10;
    auto page = PageValues::cleared(4, PageDefaults{});
    page.setNumber("ICCA", n(1000)); // 123.456
    page.setNumber("ICCB", n(500));  // 100 -> 223.456 -> 223
    page.setNumber("IA11", d("1.5")); // 30
    page.setNumber("IA12", d("0.55")); // 5.5 -> 35.5 -> 36

    struct Case {
        // sccc exempts the yard land, scti the other categories, each on its own.
        bool sccc, scti, legalPerson, bonus;
        int yard, arable, yardReduc, arableReduc;
    };
    const Case cases[] = {
        {false, false, false, false, 223, 36, 22, 4},
        {true, false, false, false, 0, 36, 0, 4},
        {false, true, false, false, 223, 0, 22, 0},
        {false, false, true, false, 223, 36, 0, 0},
        {false, false, true, true, 223, 36, 22, 4},
    };
    for (const auto &k : cases) {
        HouseholdContext h = k.legalPerson ? legal() : natural();
        h.sccc = k.sccc;
        h.scti = k.scti;
        c.bonifPJ = k.bonus;
        AssessmentRows rows(h, {});
        assessIntravilan(page, c, rows);
        // Nine rows are written, including categories with no area.
        ASSERT_EQ(rows.rows().size(), 9u);
        const auto &yard = row(rows, kGroupIntravilan, "Curti-constructii");
        const auto &arable = row(rows, kGroupIntravilan, "Teren arabil");
        EXPECT_EQ(yard.suma2, n(k.yard));
        EXPECT_EQ(yard.cant, n(1500));
        EXPECT_EQ(yard.um, "mp");
        EXPECT_EQ(yard.reduc, n(k.yardReduc));
        // Unlike an exempt building, where reducp stays 10, an exempt yard line here shows reducp
        // 0.
        EXPECT_EQ(yard.reducp, k.yardReduc ? n(10) : n(0));
        EXPECT_EQ(arable.suma2, n(k.arable));
        EXPECT_EQ(arable.cant, d("2.05"));
        EXPECT_EQ(arable.um, "ha");
        EXPECT_EQ(arable.reduc, n(k.arableReduc));
        // A row for "Teren cu ape" must exist although no area was entered for it.
        EXPECT_TRUE(rows.find(kGroupIntravilan, "Teren cu ape"));
    }
}

// --- The row rule -------------------------------------------------------------------------

TEST(RowRule, ReassessmentKeepsWhatWasCollectedOnTheRow)
{
    AssessmentRow stored;
    // The stored IDDAT must survive, so reassessment updates the existing row in place instead of
    // adding one.
    stored.iddat = 55;
    stored.grupa = "Iluminat";
    stored.denum = "Iluminat";
    stored.satul = "VECHI";
    stored.suma2 = n(100);
    // Collected is SUMA2 - SUMA = 100 - 40 = 60; the new tax of 120 less those 60 leaves SUMA 60.
    stored.suma = n(40); // 60 collected
    stored.rest = n(9);
    AssessmentRows rows(natural(), {stored});
    AssessmentConstants c;
    c.other[1] = n(12); // Iluminat: 10 units at 12 = 120
    auto page = PageValues::cleared(7, PageDefaults{});
    page.setNumber("Alte2", n(10));
    assessOtherTaxes(page, c, rows);
    const auto &r = row(rows, "Iluminat", "Iluminat");
    EXPECT_EQ(r.iddat, 55);
    EXPECT_EQ(r.suma2, n(120));
    EXPECT_EQ(r.suma, n(60));
    EXPECT_EQ(r.rest, n(9)) << "arrears are not the routine's";
    EXPECT_EQ(r.satul, "SAT") << "the household's current locality";
    EXPECT_EQ(r.dindata, assessmentDate());
    // Only Iluminat was stored; the routine adds the other five taxes, giving six rows.
    EXPECT_EQ(rows.rows().size(), 6u) << "the other five taxes get rows at 0";
    EXPECT_EQ(row(rows, "Paza", "Paza").suma2, n(0));
}

TEST(OtherArrears, CollectedArrearsSurviveACorrection)
{
    struct Case {
        int64_t oldRest, oldRestini;
        const char *entered;
        int64_t rest, restini, cant;
    };
    // Collected arrears are RESTINI - REST, kept while RESTINI takes the entered value: 100 - 60 =
    // 40 collected, so entering 150 leaves 150 - 40 = 110.
    const Case cases[] = {
        {0, 0, "100", 100, 100, 1},   // first entry
        {60, 100, "150", 110, 150, 1}, // 40 collected, then raised to 150
        {60, 100, "100", 60, 100, 1},  // unchanged
        {0, 100, "0", -100, 0, 0},     // all collected, then removed: shown as paid too much
        {0, 0, "10.5", 11, 11, 1},     // whole lei by the rounding rule
    };
    for (const auto &k : cases) {
        AssessmentRow stored;
        stored.iddat = 3;
        stored.grupa = stored.denum = "Taxa pe pasune";
        stored.rest = n(k.oldRest);
        stored.restini = n(k.oldRestini);
        // SUMA and SUMA2 are set so the test can show that writing arrears leaves the current part
        // alone.
        stored.suma = stored.suma2 = n(5);
        AssessmentRows rows(natural(), {stored});
        auto page = PageValues::cleared(11, PageDefaults{});
        page.setNumber("NumericEdit18", d(k.entered));
        writeOtherArrears(page, rows);
        const auto &r = row(rows, "Taxa pe pasune", "Taxa pe pasune");
        EXPECT_EQ(r.rest, n(k.rest)) << k.entered;
        EXPECT_EQ(r.restini, n(k.restini));
        // CANT is 1 when an amount is entered and 0 when it is removed.
        EXPECT_EQ(r.cant, n(k.cant));
        EXPECT_EQ(r.um, " - ");
        EXPECT_EQ(r.suma, n(5));
        // Page 11 yields seven arrears rows; the stored one is updated, the other six are added.
        EXPECT_EQ(rows.rows().size(), 7u);
    }
}

// --- Vehicles ---------------------------------------------------------------------------

TEST(StartedBlocks, OfCapacitiesAndDeadweight)
{
    struct Case {
        const char *quantity;
        int64_t block, expected;
    };
    // The result is the number of started blocks: 3001 / 200 = 15.005 -> 16, 3200 / 200 = 16
    // exactly, and negative quantities give 0.
    const Case cases[] = {
        {"3000", 200, 15}, {"3001", 200, 16}, {"3200", 200, 16}, {"199", 200, 1}, {"0", 200, 0},
        {"1000", 1000, 1}, {"1001", 1000, 2}, {"-50", 200, 0},
        // q is taken to four decimals first: 0.01 / 200 = 0.00005 gives 0.0000, 0.03 / 200 gives 0.0002.
        {"0.01", 200, 0},  {"0.03", 200, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(startedBlocks(d(c.quantity), c.block), c.expected) << c.quantity << " / " << c.block;
}

// Pages 5, 8, 9 and 10 feed the registered routine and page 6 the unregistered one; both write
// into the same rows.
class Vehicles : public ::testing::Test {
protected:
    AssessmentConstants c;
    PageValues page5 = PageValues::cleared(5, PageDefaults{});
    PageValues page8 = PageValues::cleared(8, PageDefaults{});
    PageValues page9 = PageValues::cleared(9, PageDefaults{});
    PageValues page10 = PageValues::cleared(10, PageDefaults{});
    PageValues page6 = PageValues::cleared(6, PageDefaults{});

    // Each call builds rows anew, so a test can run it again after changing the household or the
    // constants.
    AssessmentRows run(const HouseholdContext &h)
    {
        AssessmentRows rows(h, {});
        assessRegisteredVehicles(page5, page8, page9, page10, c, rows);
        assessUnregisteredVehicles(page6, c, rows);
        return rows;
    }
    static const AssessmentRow &line(const AssessmentRows &rows, const std::string &description)
    {
        return row(rows, kGroupVehicles, description);
    }

    void SetUp() override
    {
        c.autoRate[1] = n(72);    // 1201 - 1400 cmc, per car
        c.autoRate[10] = n(30);   // over 3000 cmc, per started 200 cmc
        c.autoRate[11] = n(25);   // other vehicles, per started 200 cmc
        c.autoRate[13] = n(18);   // tractors
        c.autoRate[12] = n(24);   // buses
        c.autoRate[14] = n(9);    // trailers up to 1 t
        // A rate with a fraction keeps the amount unrounded: 3 x 8.5 = 25.5.
        c.autoRate[22] = d("8.5"); // 201 - 400 cmc
        c.goods[0][0] = n(133);
        c.goods[0][1] = n(300);
        c.combinations[23][1] = n(1000);
        c.water[0] = n(20);
        c.water[9] = n(15); // per started 1000 tdw
        // Three rates for unregistered vehicles: per 200 cmc block up to 4800 cmc, per block
        // above, and per vehicle with no recordable capacity.
        c.unregistered = {n(3), n(5), n(100)};
        c.vehicleReduction = n(10);

        // A fractional count is truncated, not rounded: 2.7 counts as 2 cars, not 3.
        page5.setNumber("AUTO1", d("2.7"));   // 2 cars: 144
        page5.setNumber("AUTO10", n(3001));   // 16 blocks: 480
        page5.setNumber("AUTO11", n(2000));   // 10 blocks: 250
        page5.setNumber("AUTO14", n(1));      // 9
        page5.setNumber("AUTO22", n(3));      // 25.5
        page5.setNumber("TRACCAP1", n(450));  // 3 blocks x 18 x 2 = 108, CANT 900
        page5.setNumber("TRACBUC1", n(2));
        page5.setNumber("TRACCAP2", n(-300)); // a negative capacity counts as 0
        page5.setNumber("TRACBUC2", n(1));
        page5.setNumber("ATBCAP1", n(5000));  // 25 blocks x 24 = 600
        page5.setNumber("ATBCANT1", n(1));
        page8.setNumber("G1A", n(2));   // 266
        page8.setNumber("G1B", n(1));   // 300
        page9.setNumber("GC24B", n(1)); // 1000
        page10.setNumber("APA1", n(3));     // 60
        page10.setNumber("APA10", n(1001)); // 2 blocks: 30
        page6.setNumber("VN1", n(4800));    // 24 blocks at 3 = 72
        // VN1 and VN2 share one line: 72 + 3 = 75 lei, CANT 2 vehicles.
        page6.setNumber("VN2", n(1));       // 1 block: 3
        page6.setNumber("VN6", n(4800));    // 24 blocks at 5 = 120
        page6.setNumber("VN11", n(2));      // 200
    }
};

TEST_F(Vehicles, EveryLineWithItsAmountUnitAndQuantity)
{
    const auto rows = run(natural());
    // 21 registered bands and trailers, 4 tractor and 2 bus lines, 30 goods, 48
    // combination and 13 water lines, 3 unregistered lines.
    EXPECT_EQ(rows.rows().size(), 121u);
    struct Expect {
        std::string description;
        const char *amount;
        const char *cant;
        const char *um;
    };
    const Expect expected[] = {
        {"Autoturisme cap.cil. 1201 - 1400 cmc", "144", "2", "buc"},
        {"Autoturisme cap.cil. peste 3000 cmc: Cap.(cmc)", "480", "16", "buc"},
        {"Alte autovehicule", "250", "10", "unit"},
        {"Remorci, rulote pana la 1 tona inclusiv", "9", "1", "buc"},
        {"Autoturisme cap.cil.   201 -   400 cmc", "25.5", "3", "buc"},
        {"Autoturisme cap.cil. pana in  200 cmc", "0", "0", "buc"},
        {"Tractoare inmatriculate 1", "108", "900", "cmc"},
        {"Tractoare inmatriculate 2", "0", "0", "cmc"},
        {"Autobuze,autocare,microbuze 1", "600", "5000", "cmc"},
        {"Vehicule 2 axe,12-13t,susp.pneum.", "266", "2", "buc"},
        {"Vehicule 2 axe,12-13t,fara susp.pneum.", "300", "1", "buc"},
        {"Vehicule 3+3 axe,peste 40t,fara susp.pneum.", "1000", "1", "buc"},
        {"Luntre,barca,scuter,uz personal", "60", "3", "buc"},
        {"Vapoare", "30", "1001", "tdw"},
        {"Auto neinmatriculate pana la 4800 cmc", "75", "2", "buc"},
        {"Auto neinmatriculate peste 4800 cmc", "120", "1", "buc"},
        {"Auto neinmat. cu cap.cil.neevidentiabila", "200", "2", "buc"},
    };
    for (const auto &e : expected) {
        const auto &r = line(rows, e.description);
        EXPECT_EQ(r.suma2, d(e.amount)) << e.description;
        EXPECT_EQ(r.cant, d(e.cant)) << e.description;
        EXPECT_EQ(r.um, e.um) << e.description;
        EXPECT_EQ(r.reducp, n(10)) << e.description;
        // 25.5 x 10 % = 2.55, left with its fraction.
        EXPECT_EQ(r.reduc, d(e.amount) * n(10) / n(100)) << e.description; // not rounded
    }
}

TEST_F(Vehicles, ExemptHouseholdGetsEveryLineAtZero)
{
    HouseholdContext h = natural();
    // scauto zeroes every amount and, unlike the buildings exemption, the reduction percentage as
    // well.
    h.scauto = true;
    const auto rows = run(h);
    EXPECT_EQ(rows.rows().size(), 121u);
    for (const auto &r : rows.rows()) {
        EXPECT_EQ(r.suma2, n(0)) << r.denum;
        EXPECT_EQ(r.reducp, n(0)) << r.denum;
        EXPECT_EQ(r.reduc, n(0)) << r.denum;
    }
    EXPECT_EQ(line(rows, "Tractoare inmatriculate 1").cant, n(900)) << "quantities are still shown";
}

TEST_F(Vehicles, LegalPersonGetsTheReductionOnlyWithTheBonus)
{
    for (bool bonus : {false, true}) {
        // Only bonifPJ changes; the amount must stay 144 either way.
        c.bonifPJ = bonus;
        const auto rows = run(legal());
        const auto &r = line(rows, "Autoturisme cap.cil. 1201 - 1400 cmc");
        EXPECT_EQ(r.suma2, n(144));
        EXPECT_EQ(r.reducp, bonus ? n(10) : n(0));
        EXPECT_EQ(r.reduc, bonus ? d("14.4") : n(0));
    }
}

} // namespace
} // namespace kadrela::reg
