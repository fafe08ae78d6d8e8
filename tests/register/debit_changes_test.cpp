// Debit changes during the year: the encoding of the detail pages, the due date, the checks
// and the add, modify and delete with collections made behind the window's back.

#include "register_fixture.h"

#include "register/debit_changes.h"
#include "register/vehicle_categories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace kadrela::testing {
namespace {

using base::Decimal;

// Parses a decimal literal and dereferences the result without checking it, so only literals that
// are known to parse belong here.
Decimal dec(const char *text) { return *Decimal::fromString(text); }
// Parses a date written as dd.mm.yyyy, the same form that toString gives back, and dereferences it
// without checking.
base::Date day(const char *text) { return *base::Date::parse(text); }

// Every test form starts with zone "B" and rank "III", the date 15.03.2013 and the amount 300.
// This is why the encoding cases expect 01.05.2013 as the due date and "300" as the last value,
// and why the pages that keep these defaults show Z=B and R=III.
reg::DebitForm baseForm(const std::string &group, const std::string &category = "Cumparare")
{
    reg::DebitForm f = reg::prepareDebitForm({"B", "III"}, group, category);
    f.date = day("15.03.2013");
    f.amount = dec("300");
    return f;
}

// Joins the change's field/value slots as "CAMP=VAL" with single spaces. It reads at most eight
// slots and stops at the first empty field name, so the expected strings list the pairs in slot
// order. A change with no pairs gives "".
std::string pairsText(const reg::DebitChange &c)
{
    std::string s;
    for (size_t i = 0; i < 8 && !c.camp[i].empty(); ++i)
        s += (s.empty() ? "" : " ") + c.camp[i] + "=" + c.val[i];
    return s;
}

// Each case fills one detail page and checks three things: the item table (denum), the page file
// (fisier) and the pairs written to it. Legal persons use the valued-building fields V/AM/INV
// instead of area, year and material. A category of "Majorare" writes zeroed area and year with
// C1C=1, even though area 85 and year 1975 were filled.
TEST(DebitEncoding, EveryDetailPageWritesItsItemTableAndPairs)
{
    // One detail page: its tax group, whether the owner is a legal person, how the form is filled,
    // and the expected table, file and pairs.
    struct Case {
        const char *name;
        std::string group;
        bool legal;
        std::function<void(reg::DebitForm &)> fill;
        std::string denum, fisier, pairs;
    };
    const std::vector<Case> cases = {
        {"house", "Impozit pe cladiri", false,
         [](auto &f) { f.area = dec("85.5"); f.year = 1975; f.material = "1 SAU 2"; f.zone = "C"; f.rank = "II"; },
         "Cladiri", "PAG2", "C1S=85.5 C1A=1975 C1C=0 C1Z=C C1R=II"},
        {"annex", "Impozit pe cladiri", false, [](auto &f) { f.annex = true; f.area = dec("20"); f.year = 2000; },
         "Cladiri-Anexe", "PAG2", "CAS=20 CAA=2000 CAC=1 CAZ=B CAR=III"},
        {"company building", "Impozit pe cladiri", true,
         [](auto &f) { f.inventoryValue = dec("150000"); f.depreciated = true; },
         "Cladiri", "PAG2", "V1=150000 AM1=DA INV1=NU"},
        {"company annex", "Impozit pe cladiri", true,
         [](auto &f) { f.annex = true; f.inventoryValue = dec("9000"); f.notRevalued = true; },
         "Cladiri-Anexe", "PAG2", "VA1=9000 AMA1=NU INVA1=DA"},
        {"yard", "Impozit pe teren intravilan", false,
         [](auto &f) { f.landCategory = "Curti-constructii"; f.landZone = "E"; f.landArea = dec("450"); },
         "Curti-constructii", "PAG4", "CCE=450"},
        {"vineyard inside", "Impozit pe teren intravilan", false,
         [](auto &f) { f.landCategory = "Vie"; f.landZone = "A"; f.landArea = dec("0.25"); },
         "Vie", "PAG4", "AL4A=0.25"},
        {"land outside", "Impozit pe teren extravilan", false,
         [](auto &f) { f.landCategory = "Teren arabil"; f.landZone = "D"; f.landArea = dec("1.5"); },
         "Teren arabil", "PAG1", "L1D=1.5"},
        {"last land outside", "Impozit pe teren extravilan", false,
         [](auto &f) { f.landCategory = "Teren cu amenajari piscicole"; f.landZone = "A"; f.landArea = dec("3"); },
         "Teren cu amenajari piscicole", "PAG1", "L11A=3"},
        {"small car", "Impozit pe mijloace de transport", false,
         [](auto &f) { f.vehicleCategory = "Autoturisme cap.cil.   201 -   400 cmc"; f.count = dec("1"); },
         "Autoturisme cap.cil.   201 -   400 cmc", "PAG5", "AUTO15=1"},
        {"big car", "Impozit pe mijloace de transport", false,
         [](auto &f) { f.vehicleCategory = "Autoturisme cap.cil. peste 3000 cmc"; f.count = dec("2"); },
         "Autoturisme cap.cil. peste 3000 cmc", "PAG5", "AUTO10=2"},
        {"bus", "Impozit pe mijloace de transport", false,
         [](auto &f) { f.vehicleCategory = "Autobuze,autocare,microbuze 1"; f.capacity = dec("5000"); f.count = dec("2"); },
         "Autobuze,autocare,microbuze 1", "PAG5", "ATB1=5000 ATBNR1=2"},
        {"tractor", "Impozit pe mijloace de transport", false,
         [](auto &f) { f.vehicleCategory = "Tractoare inmatriculate 1"; f.capacity = dec("3000"); f.count = dec("1"); },
         "Tractoare inmatriculate 1", "PAG5", "TRAC1=3000 TBUC1=1"},
        {"ship", "Impozit pe mijloace de transport", false,
         [](auto &f) { f.vehicleCategory = "Vapoare"; f.capacity = dec("1200"); },
         "Vapoare", "PAG5", "APA10=1200"},
        {"truck", "Impozit pe mijloace de transport", false,
         [](auto &f) { f.vehicleCategory = "Vehicule 3 axe,17-19t,fara susp.pneum."; f.count = dec("1"); },
         "Vehicule 3 axe,17-19t,fara susp.pneum.", "PAG5", "G6B=1"},
        {"road train", "Impozit pe mijloace de transport", false,
         [](auto &f) { f.vehicleCategory = "Vehicule 2+2 axe,23-25t,susp.pneum."; f.count = dec("3"); },
         "Vehicule 2+2 axe,23-25t,susp.pneum.", "PAG5", "GC9A=3"},
        {"unregistered", "Impozit pe mijloace de transport", false,
         [](auto &f) { f.vehicleCategory = "Vehicule neinmatriculate peste 4800 cmc"; f.capacity = dec("6000"); },
         "Vehicule neinmatriculate peste 4800 cmc", "PAG6", "VN6=6000"},
        {"increase on buildings", "Impozit pe cladiri", false,
         [](auto &f) { f.category = "Majorare"; f.area = dec("85"); f.year = 1975; },
         "Cladiri", "PAG2", "C1S=0 C1A=0 C1C=1 C1Z=B C1R=III"},
    };
    // SCOPED_TRACE prefixes every failure with the case name, because one loop runs all pages.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reg::DebitForm f = baseForm(c.group);
        c.fill(f);
        ScriptedInteraction ui;
        // The form must pass its own checks before it is encoded. On failure, the first recorded
        // field problem is shown.
        ASSERT_TRUE(reg::acceptDebitForm(f, c.legal, ui)) << (ui.fieldProblems.empty() ? "" : ui.fieldProblems[0].second);
        const auto change = reg::buildDebitChange(f, c.legal);
        EXPECT_EQ(change.denum, c.denum);
        EXPECT_EQ(change.fisier, c.fisier);
        EXPECT_EQ(pairsText(change), c.pairs);
        // values() always holds 24 entries here. Slot 0 is the group, 3 is the date, 4 is the due
        // date and 23 is the amount, whatever the page.
        const auto values = change.values();
        ASSERT_EQ(values.size(), 24u);
        EXPECT_EQ(values[0], c.group);
        EXPECT_EQ(values[3], "15.03.2013");
        EXPECT_EQ(values[4], "01.05.2013");
        EXPECT_EQ(values[23], "300");
    }
}

// The day of the month never matters. 15.03.2013 becomes 01.05.2013. 31.12.2013 crosses into
// 01.02.2014. The leap day 29.02.2012 gives 01.04.2012.
TEST(DebitEncoding, DueDateIsTheFirstOfTheMonthTwoMonthsLater)
{
    const std::pair<const char *, const char *> cases[] = {{"15.03.2013", "01.05.2013"}, {"31.12.2013", "01.02.2014"},
                                                           {"01.11.2013", "01.01.2014"}, {"31.12.2012", "01.02.2013"},
                                                           {"30.06.2013", "01.08.2013"}, {"29.02.2012", "01.04.2012"}};
    for (const auto &[from, due] : cases)
        EXPECT_EQ(reg::dueDate(day(from)).toString(), due) << from;
}

// A refused form records exactly one field problem, the first failing check. "year 999" is refused
// and "year 1000" is accepted, so 1000 is the lowest year allowed. A year after the form's 2013
// date is refused too. A bus is checked for capacity before count.
TEST(DebitEncoding, ChecksOfThePagesInOrder)
{
    // An empty field means the form must be accepted with no problem recorded. Otherwise that
    // control must be the only one named, with this exact text.
    struct Case {
        const char *name;
        std::string group, category;
        bool legal;
        std::function<void(reg::DebitForm &)> fill;
        std::string field, text; // empty: accepted
    };
    // The last case is a sale of 100000 that passes every page check but is refused on its amount,
    // because a sale is stored negated.
    const std::vector<Case> cases = {
        {"no area", "Impozit pe cladiri", "Cumparare", false, [](auto &f) { f.year = 1990; }, "SupCon1",
         "Lipseste Suprafata construita!"},
        {"year after the fiscal year", "Impozit pe cladiri", "Vanzare", false,
         [](auto &f) { f.area = dec("10"); f.year = 2014; }, "AnCon1", "Anul construirii este incorect!"},
        {"year 999", "Impozit pe cladiri", "Cumparare", false, [](auto &f) { f.area = dec("10"); f.year = 999; }, "AnCon1",
         "Anul construirii este incorect!"},
        {"year 1000", "Impozit pe cladiri", "Cumparare", false, [](auto &f) { f.area = dec("10"); f.year = 1000; }, "", ""},
        {"reduction skips the page", "Impozit pe cladiri", "Reducere", false, [](auto &) {}, "", ""},
        {"no value", "Impozit pe cladiri", "Cumparare", true, [](auto &) {}, "ValInvCon2", "Lipseste Valoarea de inventar!"},
        {"no land area", "Impozit pe teren intravilan", "Cumparare", false, [](auto &) {}, "SupTI", "Lipseste Suprafata!"},
        {"land outside is not checked", "Impozit pe teren extravilan", "Cumparare", false,
         [](auto &f) { f.landCategory = "Teren arabil"; }, "", ""},
        {"bus without capacity", "Impozit pe mijloace de transport", "Cumparare", false,
         [](auto &f) { f.vehicleCategory = "Autobuze,autocare,microbuze 1"; f.count = dec("1"); }, "Capacitatea",
         "Lipseste Capacitatea!"},
        {"bus without count", "Impozit pe mijloace de transport", "Cumparare", false,
         [](auto &f) { f.vehicleCategory = "Autobuze,autocare,microbuze 1"; f.capacity = dec("100"); }, "Bucati",
         "Lipseste Cantitatea (buc.)!"},
        {"ship needs no count", "Impozit pe mijloace de transport", "Cumparare", false,
         [](auto &f) { f.vehicleCategory = "Vapoare"; f.capacity = dec("100"); }, "", ""},
        {"negative amount", "Impozit pe cladiri", "Taxa", false, [](auto &f) { f.amount = dec("-1"); }, "SUMA",
         "Valoarea Impozitului (Debitului) nu poate fi negativa!"},
        {"a sale too large to store negated", "Impozit pe teren extravilan", "Vanzare", false,
         [](auto &f) { f.landCategory = "Teren arabil"; f.amount = dec("100000"); }, "SUMA",
         "Valoarea Impozitului (Debitului) este prea mare!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reg::DebitForm f = baseForm(c.group, c.category);
        c.fill(f);
        ScriptedInteraction ui;
        const bool accepted = reg::acceptDebitForm(f, c.legal, ui);
        if (c.field.empty()) {
            EXPECT_TRUE(accepted);
            EXPECT_TRUE(ui.fieldProblems.empty());
        } else {
            EXPECT_FALSE(accepted);
            ASSERT_EQ(ui.fieldProblems.size(), 1u);
            EXPECT_EQ(ui.fieldProblems[0], std::make_pair(c.field, c.text));
        }
    }
}

// All 117 categories are checked. Descriptions are unique, and the capacity/count field pairs are
// unique too, so no two categories write the same columns. The list is sorted by plain string
// comparison of descriptions. Every goods line joined with every suspension text, and every water
// line, must be found by its full description.
TEST(VehicleCategoriesList, HoldsTheAssessmentDescriptionsOnceEachInOrder)
{
    const auto all = reg::vehicleCategories();
    ASSERT_EQ(all.size(), 117u);
    std::set<std::string> descriptions;
    std::set<std::string> fields;
    for (const auto &c : all) {
        descriptions.insert(c.description);
        fields.insert(std::string(c.capacityField) + "/" + std::string(c.countField));
    }
    EXPECT_EQ(descriptions.size(), 117u);
    EXPECT_EQ(fields.size(), 117u);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(),
                               [](const auto &a, const auto &b) { return a.description < b.description; }));
    for (auto line : reg::goodsVehicleLines())
        for (auto s : reg::suspensionTexts())
            EXPECT_TRUE(reg::findVehicleCategory(std::string(line) + std::string(s))) << line << s;
    for (auto line : reg::waterVehicleLines())
        EXPECT_TRUE(reg::findVehicleCategory(line)) << line;
}

// Household 7 is inserted before each test. Every addDebit below books against IDGOS 7.
class DebitChangesTest : public RegisterFixture {
protected:
    void SetUp() override
    {
        RegisterFixture::SetUp();
        insertHousehold(7, "SAT", "12", "POP ION");
    }

    // Reads a Debit.dbf row straight from the table, not through the register code, so the tests
    // see what was really stored.
    engine::ResultSet row(int64_t iddeb)
    {
        auto rs = db.query("SELECT * FROM " + table("Debit.dbf") + " WHERE IDDEB=" + std::to_string(iddeb));
        rs.first();
        return rs;
    }
    // Plays a cashier on another workstation by lowering SUMAC in the table without going through
    // the window. A negative amount raises SUMAC, which is how credit is used on a sale. For
    // example, a sale stored at -120 and collect(-20) leave -100.
    void collect(int64_t iddeb, int amount)
    {
        db.execute("UPDATE " + table("Debit.dbf") + " SET SUMAC=SUMAC-(" + std::to_string(amount)
                   + ") WHERE IDDEB=" + std::to_string(iddeb));
    }
    // Books an arable-land sale of 2 with the given positive amount. The amount is stored negated,
    // so addSale(120) gives SUMAINI = SUMAC = -120. The returned id is dereferenced directly, so
    // the add is expected to succeed.
    int64_t addSale(int amount)
    {
        auto f = baseForm("Impozit pe teren extravilan", "Vanzare");
        f.landCategory = "Teren arabil";
        f.landArea = dec("2");
        f.amount = Decimal::fromInt(amount);
        return *reg::addDebit(data, ui, 7, false, f);
    }
};

// A sale of 120 is stored as -120 in both SUMAINI and SUMAC. The explanation is stored with runs
// of spaces collapsed and ends trimmed, and its quotes are kept. A bus writes two pairs, so CAMP3
// stays empty.
TEST_F(DebitChangesTest, StoredRowsReadBackIntoTheSameWindow)
{
    auto f = baseForm("Impozit pe mijloace de transport", "Vanzare");
    f.vehicleCategory = "Autobuze,autocare,microbuze 1";
    f.capacity = dec("4000");
    f.count = dec("2");
    f.amount = dec("120");
    f.number = 45;
    f.explanation = "  contract  \"Ana\" SRL ";
    const auto iddeb = reg::addDebit(data, ui, 7, false, f);
    ASSERT_TRUE(iddeb);
    auto rs = row(*iddeb);
    EXPECT_EQ(rs.number("SUMAINI"), -120.0);
    EXPECT_EQ(rs.number("SUMAC"), -120.0);
    EXPECT_EQ(rs.text("DOCJUS"), "contract \"Ana\" SRL");
    EXPECT_EQ(rs.text("CATEG"), "Vanzare");
    EXPECT_EQ(rs.date("PENDATA")->toString(), "01.05.2013");
    EXPECT_EQ(rs.text("CAMP2"), "ATBNR1");
    EXPECT_EQ(rs.text("VAL2"), "2");
    EXPECT_EQ(rs.text("CAMP3"), "");

    // Reading the row back gives the positive amount 120 again, together with the bus's category,
    // capacity, count and number.
    const auto back = reg::debitFormFrom(*reg::readDebit(data, *iddeb), {"B", "III"});
    EXPECT_EQ(back.amount, dec("120"));
    EXPECT_EQ(back.vehicleCategory, f.vehicleCategory);
    EXPECT_EQ(back.capacity, dec("4000"));
    EXPECT_EQ(back.count, dec("2"));
    EXPECT_EQ(back.number, 45);
    EXPECT_EQ(back.explanation, f.explanation);

    // Every page reads back to the change it was built from.
    for (auto fill : std::vector<std::function<void(reg::DebitForm &)>>{
             [](auto &g) { g.group = "Impozit pe cladiri"; g.annex = true; g.area = dec("12.5"); g.year = 1999; g.zone = "D"; g.rank = "V"; g.material = "1 SAU 2"; },
             [](auto &g) { g.group = "Impozit pe teren intravilan"; g.landCategory = "Padure"; g.landZone = "E"; g.landArea = dec("700"); },
             [](auto &g) { g.group = "Impozit pe mijloace de transport"; g.vehicleCategory = "Vehicule neinmatriculate pana la 4800 cmc"; g.capacity = dec("1500"); }}) {
        auto g = baseForm("Impozit pe cladiri");
        fill(g);
        const auto id = *reg::addDebit(data, ui, 7, false, g);
        // The row is read back with zone "A" and rank "IV", not the "B" and "III" used to build
        // it. Equal values therefore show that the stored pairs, not the defaults, refill the
        // page.
        auto h = reg::debitFormFrom(*reg::readDebit(data, id), {"A", "IV"});
        ASSERT_TRUE(reg::acceptDebitForm(h, false, ui));
        EXPECT_EQ(reg::buildDebitChange(h, false).values(), reg::buildDebitChange(g, false).values());
    }
}

// A quantity written with a decimal comma (as another workstation's program or the
// new-year import writes it) is read as the number it is, not as 0: modifying the change
// keeps the movement instead of silently wiping it.
TEST_F(DebitChangesTest, ValuesWithADecimalCommaAreReadAsNumbers)
{
    // A comma is a decimal separator when it is the only separator ("0,5" → 0.5). It reads as a
    // thousands separator when a dot follows ("1,234.5" → 1234.5). Surrounding spaces are ignored.
    // Several commas, empty text or words give no number.
    struct Case {
        const char *text;
        std::optional<const char *> value;
    };
    for (const Case &c : std::vector<Case>{{"0,5", "0.5"}, {" 12,25 ", "12.25"}, {"0.5", "0.5"}, {"1,234.5", "1234.5"},
                                           {"7", "7"}, {"1,2,3", std::nullopt}, {"", std::nullopt}, {"DA", std::nullopt}}) {
        const auto got = reg::debitValueNumber(c.text);
        ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(*got, dec(*c.value)) << c.text;
        }
    }

    auto f = baseForm("Impozit pe teren extravilan", "Vanzare");
    f.landCategory = "Teren arabil";
    f.landArea = dec("2");
    const auto iddeb = *reg::addDebit(data, ui, 7, false, f);
    // For arable land the area is the first pair, so VAL1 is rewritten in the comma form. The
    // modify below must store it back as "0.5" rather than losing it.
    db.execute("UPDATE " + table("Debit.dbf") + " SET VAL1=\"0,5\" WHERE IDDEB=" + std::to_string(iddeb));
    auto m = reg::debitFormFrom(*reg::readDebit(data, iddeb), {"B", "III"});
    EXPECT_EQ(m.landArea, dec("0.5"));
    m.amount = dec("40");
    ASSERT_TRUE(reg::modifyDebit(data, ui, iddeb, false, m));
    EXPECT_EQ(row(iddeb).text("VAL1"), "0.5");
}

// Starts from a 300 tax, with 100 collected after the window was filled. A modify asks first.
// Answering Nu leaves SUMAINI at 300. Answering Da stores 250 and keeps the 100 collected, so
// SUMAC = 250 − 100 = 150.
TEST_F(DebitChangesTest, ModifyAsksWhenCollectedAndKeepsWhatWasCollected)
{
    auto f = baseForm("Impozit pe cladiri", "Taxa");
    const auto iddeb = *reg::addDebit(data, ui, 7, false, f);
    // The window is filled before a cashier collects 100 lei.
    auto m = reg::debitFormFrom(*reg::readDebit(data, iddeb), {"B", "III"});
    collect(iddeb, 100);
    m.amount = dec("250");

    // The scripted interaction hands out these answers, in order, to the questions the code asks.
    ui.answers = {storage::ResultNu};
    EXPECT_FALSE(reg::modifyDebit(data, ui, iddeb, false, m));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Modifica debit");
    EXPECT_EQ(ui.messages[0].text, "La acest debit s-a taiat chitanta/OP/N.C.!\rSunteti sigur ca doriti modificarea?");
    EXPECT_EQ(row(iddeb).number("SUMAINI"), 300.0);

    ui.answers = {storage::ResultDa};
    EXPECT_TRUE(reg::modifyDebit(data, ui, iddeb, false, m));
    EXPECT_EQ(row(iddeb).number("SUMAINI"), 250.0);
    EXPECT_EQ(row(iddeb).number("SUMAC"), 150.0);

    // A sale modified: the sign follows the category, the collected part stays.
    const auto sale = addSale(120);
    // SUMAC goes from -120 to -100. Modifying to 100 keeps the 20 used: SUMAINI -100 and SUMAC
    // -100 + 20 = -80.
    collect(sale, -20); // 20 lei of the credit used
    auto s = reg::debitFormFrom(*reg::readDebit(data, sale), {"B", "III"});
    s.amount = dec("100");
    ui.answers = {storage::ResultDa};
    EXPECT_TRUE(reg::modifyDebit(data, ui, sale, false, s));
    EXPECT_EQ(row(sale).number("SUMAINI"), -100.0);
    EXPECT_EQ(row(sale).number("SUMAC"), -80.0);
}

// Answers every question DA, after a cashier on another workstation collected 10 lei.
struct CollectingWhileAsked : ScriptedInteraction {
    // Runs while the first yes/no question is on screen, imitating a collection made meanwhile.
    std::function<void()> meanwhile;
    int message(const std::string &title, const std::string &text, int buttons, int kind) override
    {
        // Records the message first, so the test can count and read every message shown.
        ScriptedInteraction::message(title, text, buttons, kind);
        // Any message that is not a Da/Nu question, even with the DefaultNu bit set, is only
        // acknowledged with Ok.
        if ((buttons & ~storage::DefaultNu) != storage::ButtonsDaNu)
            return storage::ResultOk;
        // std::exchange clears meanwhile before calling it, so the collection happens during the
        // first question only and later questions are just answered Da.
        if (auto once = std::exchange(meanwhile, nullptr))
            once();
        return storage::ResultDa;
    }
};

// The sale of 300 has 100 of its credit used (SUMAC -200). While the question is shown, 50 more is
// used (-150). modifyDebit notices the changed row and asks again, so two messages are shown. It
// then stores -250 with the 150 used kept: -250 + 150 = -100.
TEST_F(DebitChangesTest, ACollectionWhileTheQuestionIsShownIsNeitherLostNorDeleted)
{
    const auto modified = addSale(300);
    collect(modified, -100);
    CollectingWhileAsked asked;
    asked.meanwhile = [&] { collect(modified, -50); };
    auto m = reg::debitFormFrom(*reg::readDebit(data, modified), {"B", "III"});
    m.amount = dec("250");
    EXPECT_TRUE(reg::modifyDebit(data, asked, modified, false, m));
    // Asked again about the new state, then -250 with 150 used: 100 still to credit.
    EXPECT_EQ(asked.messages.size(), 2u);
    EXPECT_EQ(row(modified).number("SUMAINI"), -250.0);
    EXPECT_EQ(row(modified).number("SUMAC"), -100.0);

    // The collection of 10 lands while the delete is being confirmed. The delete is then refused
    // with a second message, and the row stays.
    const auto deleted = addSale(50);
    asked = {};
    asked.meanwhile = [&] { collect(deleted, -10); };
    EXPECT_FALSE(reg::deleteDebit(data, asked, deleted));
    ASSERT_EQ(asked.messages.size(), 2u);
    EXPECT_EQ(asked.messages[0].text, "Doriti sa stergem debitul selectat?");
    EXPECT_EQ(asked.messages[1].title, "Stergere Debit");
    EXPECT_EQ(asked.messages[1].text, "La debitul selectat s-a operat o incasare!\rAnulati mai intai chitanta sau N.C.!");
    EXPECT_EQ(count("Debit.dbf", "IDDEB=" + std::to_string(deleted)), 1);

    // Refused at once when the collection came before.
    asked = {};
    EXPECT_FALSE(reg::deleteDebit(data, asked, deleted));
    EXPECT_EQ(asked.messages.size(), 1u);

    // An untouched sale is deleted after a Da. A second delete finds no row and reports a problem
    // on DebitGrid instead of asking.
    const auto untouched = addSale(20);
    ui.answers = {storage::ResultDa};
    EXPECT_TRUE(reg::deleteDebit(data, ui, untouched));
    EXPECT_EQ(count("Debit.dbf", "IDDEB=" + std::to_string(untouched)), 0);
    EXPECT_FALSE(reg::deleteDebit(data, ui, untouched));
    EXPECT_EQ(ui.fieldProblems.back(), std::make_pair(std::string("DebitGrid"), std::string("Nu aveti ce sterge!")));
}

// A row written without SUMAC cannot meet the condition the update relies on. Five Da answers are
// queued so that repeated asking would still be answered. Even so, the modify must end false with
// the other-workstation message and leave SUMAINI at 50.
TEST_F(DebitChangesTest, ARowWithBlankAmountsIsRefusedNotLoopedOn)
{
    // A row another program left without SUMAC: the statement's condition cannot hold.
    db.execute("INSERT INTO " + table("Debit.dbf") + " (IDDEB, IDGOS, GRUPA, CATEG, SUMAINI) VALUES (90, 7, "
               "\"Impozit pe cladiri\", \"Taxa\", 50)");
    auto m = reg::debitFormFrom(*reg::readDebit(data, 90), {"B", "III"});
    m.amount = dec("60");
    ui.answers = {storage::ResultDa, storage::ResultDa, storage::ResultDa, storage::ResultDa, storage::ResultDa};
    EXPECT_FALSE(reg::modifyDebit(data, ui, 90, false, m));
    EXPECT_EQ(ui.messages.back().text, "Debitul se modifica la alt post de lucru!\rIncercati din nou.");
    EXPECT_EQ(row(90).number("SUMAINI"), 50.0);
}

} // namespace
} // namespace kadrela::testing
