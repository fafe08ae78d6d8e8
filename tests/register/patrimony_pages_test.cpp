// Patrimony pages on a data folder built from the schema: save and load of every page,
// the default rows, the row inserted on first view, the fallback of unknown zones and
// ranks, the refusals of "Memoreaza modificarile", the administration lock and page 12.

#include "register_fixture.h"
#include "storage/schema_dbf_reader.h"

#include "register/assessment_buildings.h"
#include "register/page_editor.h"
#include "register/patrimony_pages.h"

#include <cmath>

namespace kadrela::reg {
namespace {

using base::Decimal;
using namespace storage;

// Adds a PatrimonyPages over the fixture's data folder, with "B" as the default zone and "III" as
// the default rank, for the tests of page loading, saving and default rows.
class PatrimonyPagesTest : public testing::RegisterFixture {
protected:
    // The base class is built first, so data already holds the folder path when pages is built.
    // "B" and "III" are the values DefaultRowsOfANewHousehold expects in every zone and rank
    // column of PAG2, and the fallback UnknownStoredZoneOrRankLoadsAsTheDefault expects.
    PatrimonyPages pages{data, PageDefaults{"B", "III"}};

    // A distinct value for every control of the page, fitting its field.
    static void fill(PageValues &v, int seed)
    {
        // Numbers need the DBF field of the control to know its decimals, so the page's table
        // definition is looked up once here.
        const auto &def = v.definition();
        const auto *table = findTable(def.table);
        for (size_t i = 0; i < def.fields.size(); ++i) {
            const auto &f = def.fields[i];
            // Adding the seed to the field index gives pages filled with different seeds different
            // values. For example, field 2 with seed 9 gives n = 11.
            const int n = int(i) + seed;
            switch (f.kind) {
            case ControlKind::Number: {
                // A field with two or more decimals gets n % 97 + 1 plus 0.25, so n = 11 gives
                // 12.25. Other fields get the whole number 12. Each value then fits its column and
                // can be compared exactly after a round trip. Because of the + 1 the value is
                // never zero, so it always differs from a default row.
                const int decimals = table->field(f.field)->decimals;
                v.setNumber(f.control, Decimal::fromInt(n % 97 + 1) + (decimals >= 2 ? *Decimal::fromString("0.25") : Decimal()));
                break;
            }
            case ControlKind::Material:
                // Each modulus keeps the position inside 0..k-1: material 0..1, house order 0..4,
                // zone 0..3 and rank 0..5.
                v.setPosition(f.control, n % 2);
                break;
            case ControlKind::HouseOrder:
                v.setPosition(f.control, n % 5);
                break;
            case ControlKind::Zone:
                v.setPosition(f.control, n % 4);
                break;
            case ControlKind::Rank:
                v.setPosition(f.control, n % 6);
                break;
            case ControlKind::Flag:
                v.setChecked(f.control, n % 2 == 1);
                break;
            case ControlKind::Date:
                // The date moves 37 days per step of n from the base date, so n = 11 lands 407
                // days after it.
                v.setDate(f.control, base::Date::fromYmd(2001, 1, 1)->addDays(n * 37));
                break;
            }
        }
    }

    // What dbfread shows for the value the page holds.
    static std::string independentText(const PageValues &v, const PageField &f)
    {
        // Gives the text the independent reader should show for a stored value. Numbers use
        // Decimal::toString, material and house order are stored as their position number, and
        // dates are written year-month-day. Zone, rank and flag fall to the default branch and are
        // compared as the control's text.
        switch (f.kind) {
        case ControlKind::Number:
            return v.number(f.control).toString();
        case ControlKind::Material:
        case ControlKind::HouseOrder:
            return std::to_string(v.position(f.control));
        case ControlKind::Date: {
            const auto d = v.date(f.control);
            // Sixteen bytes hold the ten characters of a year-month-day date and the terminator.
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
            return buf;
        }
        default:
            return v.text(f.control);
        }
    }

    // Re-renders numeric text through Decimal, so that however the reader formats a number, it
    // compares as Decimal::toString renders it. Text that does not parse is returned unchanged.
    static std::string normalisedNumber(const std::string &text)
    {
        const auto d = Decimal::fromString(text);
        return d ? d->toString() : text;
    }
};

TEST_F(PatrimonyPagesTest, EveryPageSavesAndLoadsBackWithoutDisturbingThePagesSharingItsTable)
{
    insertHousehold(4, "VALEA", "1", "ANA");
    // Default rows are created first, so each page's table already holds the one row of household
    // 4 that save then updates.
    pages.createDefaultRows(4);
    std::vector<PageValues> saved;
    // Comparing starts only after all eleven pages are saved. A later save that overwrote fields
    // of an earlier page stored in the same table would therefore show up as a mismatch.
    for (int page = 1; page <= 11; ++page) {
        auto v = pages.load(page, 4, false);
        fill(v, page * 3);
        pages.save(v, 4);
        saved.push_back(v);
    }
    for (int page = 1; page <= 11; ++page) {
        EXPECT_EQ(pages.load(page, 4, false), saved[size_t(page - 1)]) << "page " << page;

        // The row as another dBase reader sees it.
        const auto &def = pageDefinition(page);
        const auto dbf = testing::readDbfIndependently(data / def.table);
        // Exactly one row per table: saving a page updates the household's row instead of
        // appending a new one.
        ASSERT_EQ(dbf.rows.size(), 1u) << def.table;
        for (const auto &f : def.fields) {
            std::string got = dbf.at(0, f.field);
            // Only the numeric kinds are normalised; zone, rank, flag and date text is compared
            // verbatim.
            if (f.kind == ControlKind::Number || f.kind == ControlKind::Material || f.kind == ControlKind::HouseOrder)
                got = normalisedNumber(got);
            EXPECT_EQ(got, independentText(saved[size_t(page - 1)], f)) << "page " << page << " field " << f.field;
        }
    }
}

TEST_F(PatrimonyPagesTest, DefaultRowsOfANewHousehold)
{
    // Household 7 is never inserted in Gospodar, so the default rows are built from the identifier
    // alone.
    pages.createDefaultRows(7);
    const auto pag2 = testing::readDbfIndependently(data / "PAG2.dbf");
    ASSERT_EQ(pag2.rows.size(), 1u);
    // Each of the four house columns n gets material code 1, zone B, rank III and NR{n} equal to
    // n. For example, n = 3 gives C3C = 1 and NR3 = 3.
    for (int n = 1; n <= 4; ++n) {
        const std::string h = std::to_string(n);
        EXPECT_EQ(normalisedNumber(pag2.at(0, "C" + h + "C")), "1");
        EXPECT_EQ(pag2.at(0, "C" + h + "Z"), "B");
        EXPECT_EQ(pag2.at(0, "C" + h + "R"), "III");
        EXPECT_EQ(normalisedNumber(pag2.at(0, "NR" + h)), h);
    }
    for (int n = 1; n <= 12; ++n) {
        EXPECT_EQ(pag2.at(0, "AM" + std::to_string(n)), "NU");
        EXPECT_EQ(pag2.at(0, "DINV" + std::to_string(n)), "2013-01-01");
    }
    for (const char *f : {"CAC", "CAC2"})
        EXPECT_EQ(normalisedNumber(pag2.at(0, f)), "1");
    for (const char *f : {"CAZ", "CAZ2"})
        EXPECT_EQ(pag2.at(0, f), "B");
    for (const char *f : {"CAR", "CAR2"})
        EXPECT_EQ(pag2.at(0, f), "III");
    for (const char *f : {"AMA1", "AMA2"})
        EXPECT_EQ(pag2.at(0, f), "NU");
    for (const char *f : {"DINVA1", "DINVA2"})
        EXPECT_EQ(pag2.at(0, f), "2013-01-01");

    // The other tables hold the identifier and zeros in every field.
    for (const char *file : {"PAG1.dbf", "PAG4.dbf", "PAG5.dbf", "PAG6.dbf", "PAG7.dbf", "PAG8.dbf"}) {
        const auto dbf = testing::readDbfIndependently(data / file);
        ASSERT_EQ(dbf.rows.size(), 1u) << file;
        // The first column of these tables holds the household identifier. Every other column is
        // expected to normalise to "0".
        EXPECT_EQ(dbf.rows[0][0], "7") << file;
        for (size_t i = 1; i < dbf.rows[0].size(); ++i)
            EXPECT_EQ(normalisedNumber(dbf.rows[0][i]), "0") << file << " " << dbf.fields[i];
    }

    // Loaded, the default page 2 shows the default zone, rank, material and house orders.
    const auto page2 = pages.load(2, 7, false);
    // ComboBox3 is bound to C1C, so the stored material code 1 loads as the list item at position
    // 1.
    EXPECT_EQ(page2.text("ComboBox3"), "3,4 SAU 5");
    EXPECT_EQ(page2.text("ComboBox13"), "B");
    EXPECT_EQ(page2.text("ComboBox14"), "III");
    EXPECT_EQ(page2.text("Nr4C"), "4");
    // The stored valuation date shows in the day.month.year form of Date::toString.
    EXPECT_EQ(page2.date("DataEval1").toString(), "01.01.2013");
}

TEST_F(PatrimonyPagesTest, FirstViewOfAPageWithoutItsRowInsertsTheDefaultRow)
{
    // Household 3 is a legal person (tip "JURIDICA"); the third argument of load is passed as true
    // for it.
    insertHousehold(3, "VALEA", "1", "ANA", "", "JURIDICA");
    const auto page4 = pages.load(4, 3, true);
    // With no row stored, the page loads as a cleared page built from the defaults, and one PAG4
    // row is inserted for the household.
    EXPECT_EQ(page4, PageValues::cleared(4, pages.defaults()));
    EXPECT_EQ(count("PAG4.dbf", "IDGOS=3"), 1);
    // The second load finds the inserted row and gives the same values.
    EXPECT_EQ(pages.load(4, 3, true), page4);

    // A cleared page 2 shows valuation dates of the year before the one the row stores.
    const auto page2 = pages.load(2, 3, true);
    EXPECT_TRUE(page2.legalPersonPanel());
    EXPECT_EQ(page2.date("DataEval5").toString(), "01.01.2012");
    EXPECT_EQ(pages.load(2, 3, true).date("DataEval5").toString(), "01.01.2013");
    EXPECT_EQ(count("PAG2.dbf", "IDGOS=3"), 1);
    EXPECT_FALSE(pages.load(4, 3, true).legalPersonPanel()) << "only pages 2 and 3 have the two panels";
}

// The transfer reads a household's eleven pages together, each table once: it must get what
// loading the pages one after the other gives, with and without the rows in the tables.
TEST_F(PatrimonyPagesTest, LoadingAllPagesGivesWhatLoadingThemOneByOneGives)
{
    // Two identical households are used. Household 5 is loaded page by page and household 6 all at
    // once, and both start without rows.
    for (const int64_t idgos : {5, 6})
        insertHousehold(idgos, "VALEA", std::to_string(idgos), "ANA", "", "JURIDICA");
    std::vector<PageValues> oneByOne;
    for (int page = 1; page <= 11; ++page)
        oneByOne.push_back(pages.load(page, 5, true)); // no rows yet: each table's default row inserted
    // loadAll's result is indexed by page number, so entries 1 to 11 are compared and entry 0 is
    // not.
    const auto all = pages.loadAll(6, true);
    for (int page = 1; page <= 11; ++page)
        EXPECT_EQ(all[size_t(page)], oneByOne[size_t(page - 1)]) << "page " << page << " without rows";
    // Every page table gets exactly one row for household 6, including tables that several pages
    // share.
    for (const auto table : pageTables())
        EXPECT_EQ(count(std::string(table), "IDGOS=6"), 1) << table;

    for (int page = 1; page <= 11; ++page) {
        auto v = pages.load(page, 6, true);
        fill(v, page * 5);
        pages.save(v, 6);
    }
    // After the saves, the values loaded together must still match those loaded page by page.
    const auto saved = pages.loadAll(6, true);
    for (int page = 1; page <= 11; ++page)
        EXPECT_EQ(saved[size_t(page)], pages.load(page, 6, true)) << "page " << page << " with values";
}

TEST_F(PatrimonyPagesTest, UnknownStoredZoneOrRankLoadsAsTheDefault)
{
    pages.createDefaultRows(1);
    // The engine takes string literals in double quotes. The row mixes zones and ranks that are
    // not offered, lowercase ones, a blank zone and material code 7.
    db.execute("UPDATE " + table("PAG2.dbf")
               + " SET C1Z=\"E\", C1R=\"VI\", C2Z=\"d\", C2R=\"ii\", C3Z=\"\", CAZ=\"E\", CAR2=\"X\", C4C=7 WHERE IDGOS=1");
    const auto page2 = pages.load(2, 1, false);
    // C1Z "E" and C1R "VI" load as the defaults B and III. The lowercase "d" and "ii" of house 2
    // load as D and II. The blank C3Z loads as B.
    EXPECT_EQ(page2.text("ComboBox4"), "B") << "zone E is not offered for houses";
    EXPECT_EQ(page2.text("ComboBox5"), "III");
    EXPECT_EQ(page2.text("ComboBox7"), "D");
    EXPECT_EQ(page2.text("ComboBox8"), "II");
    EXPECT_EQ(page2.text("ComboBox10"), "B") << "a blank zone";
    // C4C = 7 selects no item, so the position is -1 rather than a default.
    EXPECT_EQ(page2.position("ComboBox12"), -1) << "a material outside the list selects none";
    const auto page3 = pages.load(3, 1, false);
    // On page 3, CAZ "E" and CAR2 "X" fall back to B and III in the same way.
    EXPECT_EQ(page3.text("ComboBox15"), "B");
    EXPECT_EQ(page3.text("ComboBox18"), "III");
}

// A material code outside the list (rows of older programs or of the import) selects no item,
// is priced by its number (above 0 the second group, otherwise the first) instead of at 0,
// and is written back unchanged by a save of the page.
TEST_F(PatrimonyPagesTest, MaterialCodeOutsideTheListIsPricedByItsNumberAndKept)
{
    // Only the four constants for zone B, rank III are set, since the default row carries that
    // zone and rank. The first index picks the material group.
    AssessmentConstants c;
    c.ic[0][1][3] = Decimal::fromInt(300); // ICZBR3 (zone B, rank III: the row's defaults)
    c.ic[1][1][3] = Decimal::fromInt(200); // IC2ZBR3
    c.ia[0][1][3] = Decimal::fromInt(100); // IA1ZBR3
    c.ia[1][1][3] = Decimal::fromInt(50);  // IA2ZBR3
    struct Case {
        int code;
        int expectedBuildings; // 100 m2 new house: 100 x unit / 1000
        int expectedAnnexes;   // 100 m2 new annex: 100 x unit / 1000
    };
    // Codes 0 and -1 are priced with the first group: houses 100 × 300 / 1000 = 30, annexes 100 ×
    // 100 / 1000 = 10. Codes 1, 2 and 7 are priced with the second group: 100 × 200 / 1000 = 20
    // and 100 × 50 / 1000 = 5.
    const Case cases[] = {
        {0, 30, 10}, {1, 20, 5}, {2, 20, 5}, {7, 20, 5}, {-1, 30, 10},
    };
    for (const auto &k : cases) {
        // The default row is recreated for each case, since the previous case ends by deleting it.
        pages.createDefaultRows(9);
        db.execute("UPDATE " + table("PAG2.dbf") + " SET C1S=100, C1A=2013, C1C=" + std::to_string(k.code)
                   + ", CAS=100, CAA=2013, CAC=" + std::to_string(k.code) + " WHERE IDGOS=9");
        auto page2 = pages.load(2, 9, false);
        auto page3 = pages.load(3, 9, false);
        // Only 0 and 1 are list positions; any other code, negative or above 1, selects nothing.
        EXPECT_EQ(page2.position("ComboBox3"), k.code == 0 || k.code == 1 ? k.code : -1);
        // The assessment starts from an empty set of rows, so each find below returns only what
        // the two assess calls added.
        AssessmentRows rows(HouseholdContext{9, "SAT", "1"}, {});
        assessBuildings(page2, c, rows);
        assessAnnexes(page3, c, rows);
        EXPECT_EQ(rows.find(kGroupBuildings, "Cladiri")->suma2, Decimal::fromInt(k.expectedBuildings)) << k.code;
        EXPECT_EQ(rows.find(kGroupBuildings, "Cladiri-Anexe")->suma2, Decimal::fromInt(k.expectedAnnexes)) << k.code;
        EXPECT_EQ(houseValueConstant(page2, 1), std::string(k.code > 0 ? "IC2ZBR3" : "ICZBR3"));
        EXPECT_EQ(annexValueConstant(page3, 1), std::string(k.code > 0 ? "IA2ZBR3" : "IA1ZBR3"));

        // A change to another control makes the save rewrite the row. C1C must still keep the
        // out-of-list code.
        page2.setNumber("NumericEdit4", Decimal::fromInt(5)); // an edit elsewhere on the page
        pages.save(page2, 9);
        auto rs = db.query("SELECT C1C FROM " + table("PAG2.dbf") + " WHERE IDGOS=9");
        rs.first();
        EXPECT_EQ(rs.number("C1C"), k.code) << "the stored code survives a save";
        // The row is deleted so that the next createDefaultRows starts household 9 afresh.
        db.execute("DELETE FROM " + table("PAG2.dbf") + " WHERE IDGOS=9");
    }
}

class PageEditorTest : public PatrimonyPagesTest {
protected:
    // Every editor test starts with household 1 and its default rows in all page tables.
    void SetUp() override
    {
        PatrimonyPagesTest::SetUp();
        insertHousehold(1, "VALEA", "1", "ANA");
        pages.createDefaultRows(1);
    }
    // Reads one numeric column of household 1's row, as stored, for checking what a store wrote or
    // left alone.
    double stored(const std::string &file, const std::string &field)
    {
        auto rs = db.query("SELECT " + field + " FROM " + table(file) + " WHERE IDGOS=1");
        rs.first();
        return rs.number(field);
    }
};

TEST_F(PageEditorTest, CapacityOverThreeThousandIsCheckedBeforeSaving)
{
    struct Case {
        int capacity;
        bool saved;
    };
    // Of these capacities, 2999 and 1 are refused; 0, 3000 and 3001 are saved.
    for (const auto c : {Case{2999, false}, Case{1, false}, Case{3000, true}, Case{0, true}, Case{3001, true}}) {
        // A new interaction for each case, so fieldProblems holds only that case's refusal.
        testing::ScriptedInteraction fresh;
        PageEditor editor(pages, fresh, false);
        editor.load(5, 1, false);
        // The stored value is set to 5000 after the load. A refused store then leaves 5000 in the
        // table, while an accepted one writes the typed capacity.
        db.execute("UPDATE " + table("PAG5.dbf") + " SET AUTO10=5000 WHERE IDGOS=1");
        editor.setNumber("AUTO10", Decimal::fromInt(c.capacity));
        EXPECT_EQ(editor.store(), c.saved) << c.capacity;
        // A refused store keeps the page marked as changed; a saved one clears the mark.
        EXPECT_EQ(editor.changed(), !c.saved) << c.capacity;
        EXPECT_EQ(stored("PAG5.dbf", "AUTO10"), c.saved ? c.capacity : 5000) << c.capacity;
        if (c.saved) {
            EXPECT_TRUE(fresh.fieldProblems.empty());
        } else {
            EXPECT_EQ(fresh.fieldProblems, (std::vector<std::pair<std::string, std::string>>{
                                               {"AUTO10", "Capacitatea trebuie sa fie peste 3000 cmc!"}}));
        }
    }
}

TEST_F(PageEditorTest, ArrearsPageRefusesACreditBesideArrearsOfTheSameTax)
{
    struct Case {
        std::vector<std::pair<std::string, int>> typed;
        std::string refusedAt; // "" when saved
    };
    // Per the cases, SoldN conflicts with NumericEdit(11+N) and Pen(11+N). Sold1 goes with the 12s
    // and Sold3 with NumericEdit14. Arrears of other taxes, or a credit of 0, do not conflict.
    const Case cases[] = {
        {{{"Sold1", 10}}, ""},
        {{{"Sold1", 10}, {"Pen12", 1}}, "Sold1"},
        {{{"Sold1", 10}, {"NumericEdit12", 3}}, "Sold1"},
        {{{"Sold3", 5}, {"NumericEdit14", 2}}, "Sold3"},
        {{{"Sold2", 10}, {"NumericEdit12", 5}, {"Pen14", 4}}, ""}, // arrears of other taxes
        {{{"Sold4", 0}, {"NumericEdit15", 5}, {"Pen15", 5}}, ""},
    };
    for (const auto &c : cases) {
        // SOLD1 to SOLD4 are reset before each case, since a saved case leaves its credit in PAG8,
        // which backs page 11.
        db.execute("UPDATE " + table("PAG8.dbf") + " SET SOLD1=0, SOLD2=0, SOLD3=0, SOLD4=0 WHERE IDGOS=1");
        testing::ScriptedInteraction fresh;
        PageEditor editor(pages, fresh, false);
        editor.load(11, 1, false);
        for (const auto &[control, value] : c.typed)
            editor.setNumber(control, Decimal::fromInt(value));
        const bool saved = editor.store();
        EXPECT_EQ(saved, c.refusedAt.empty()) << c.refusedAt;
        if (!saved) {
            EXPECT_EQ(fresh.fieldProblems, (std::vector<std::pair<std::string, std::string>>{
                                               {c.refusedAt, "Nu puteti avea si sold si restanta!"}}));
            EXPECT_TRUE(editor.changed()) << "a refused page keeps its changes marked";
            EXPECT_EQ(editor.values().number(c.typed[0].first), Decimal::fromInt(c.typed[0].second));
            // refusedAt is "SoldN", so substr(4) gives "N" and selects the stored SOLDN column,
            // which must still be 0.
            EXPECT_EQ(stored("PAG8.dbf", "SOLD" + c.refusedAt.substr(4)), 0);
        }
    }
}

TEST_F(PageEditorTest, AdministrationLockReloadsThePageAndSavesNothing)
{
    // The third constructor argument turns on the administration lock.
    PageEditor editor(pages, ui, true);
    editor.load(1, 1, false);
    // EC3ZB is bound to the L3B column of PAG1. Under the lock, the store reloads it to 0 and
    // writes nothing.
    editor.setNumber("EC3ZB", Decimal::fromInt(4));
    EXPECT_FALSE(editor.store());
    EXPECT_FALSE(editor.changed());
    EXPECT_EQ(editor.values().number("EC3ZB"), Decimal()) << "reloaded from the table";
    EXPECT_EQ(stored("PAG1.dbf", "L3B"), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Modificare matricola");
    EXPECT_EQ(ui.messages[0].text, "Nu puteti modifica !\rAnuntati seful de retea sau lucrati la altceva!");
    EXPECT_EQ(ui.messages[0].buttons, ButtonOk);
    EXPECT_EQ(ui.messages[0].kind, KindError);

    // The capacity is checked before the lock.
    ui.messages.clear();
    // The capacity refusal comes as one field problem with no lock message, which shows the
    // capacity is checked before the lock.
    editor.load(5, 1, false);
    editor.setNumber("AUTO10", Decimal::fromInt(2999));
    EXPECT_FALSE(editor.store());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.fieldProblems.size(), 1u);

    // Closing the window under the lock drops the changes without asking.
    editor.close();
    EXPECT_FALSE(editor.changed());
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(PageEditorTest, LeavingAChangedPageAsksWhetherToSaveIt)
{
    PageEditor editor(pages, ui, false);
    // Alte2 is bound to LIN2 of PAG7, the table behind page 7.
    editor.load(7, 1, false);
    editor.leave();
    EXPECT_TRUE(ui.messages.empty()) << "an unchanged page is left without a question";

    editor.setNumber("Alte2", Decimal::fromInt(3));
    // Answering Nu leaves the page without saving and clears the changed mark. The question is the
    // single warning message.
    ui.answers = {ResultNu};
    editor.leave();
    EXPECT_EQ(stored("PAG7.dbf", "LIN2"), 0);
    EXPECT_FALSE(editor.changed());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Date nememorate");
    EXPECT_EQ(ui.messages[0].text, "Ati facut modificari in pagina si nu le-ati memorat!\rDoriti sa le memorati?");
    EXPECT_EQ(ui.messages[0].buttons, ButtonsDaNu);
    EXPECT_EQ(ui.messages[0].kind, KindWarning);

    editor.setNumber("Alte2", Decimal::fromInt(3));
    // Answering Da on close saves the value, so LIN2 becomes 3.
    ui.answers = {ResultDa};
    editor.close();
    EXPECT_EQ(stored("PAG7.dbf", "LIN2"), 3);

    // "Anuleaza modificarile" reloads what is stored.
    editor.setNumber("Alte2", Decimal::fromInt(8));
    // Discarding reloads the stored 3 over the typed 8 and clears the changed mark.
    editor.discard();
    EXPECT_FALSE(editor.changed());
    EXPECT_EQ(editor.values().number("Alte2"), Decimal::fromInt(3));
}

TEST_F(PatrimonyPagesTest, YearPageShowsTheHouseholdsTaxesAndFinesAndDebitChanges)
{
    // Household 5 gets one "Amenda" row with TIP "M" and one buildings row with TIP "A". Household
    // 6 gets an "Amenda" row that must not appear.
    db.execute("INSERT INTO " + table("Datorii.dbf") + " (IDDAT, IDGOS, GRUPA, TIP) VALUES (1, 5, \"Amenda\", \"M\")");
    db.execute("INSERT INTO " + table("Datorii.dbf") + " (IDDAT, IDGOS, GRUPA, TIP) VALUES (2, 5, \"Impozit pe cladiri\", \"A\")");
    db.execute("INSERT INTO " + table("Datorii.dbf") + " (IDDAT, IDGOS, GRUPA, TIP) VALUES (3, 6, \"Amenda\", \"M\")");
    db.execute("INSERT INTO " + table("Debit.dbf") + " (IDDEB, IDGOS, GRUPA) VALUES (1, 5, \"Impozit pe cladiri\")");
    auto year = pages.loadYearOperations(5);
    // Only household 5's "Amenda" row is shown among the taxes and fines.
    EXPECT_EQ(year.taxesAndFines.recordCount(), 1);
    EXPECT_EQ(year.taxesAndFines.text("GRUPA"), "Amenda");
    EXPECT_EQ(year.debitChanges.recordCount(), 1);
    // With no household, both sets are empty.
    auto none = pages.loadYearOperations(std::nullopt);
    EXPECT_TRUE(none.taxesAndFines.isEmpty());
    EXPECT_TRUE(none.debitChanges.isEmpty());
}

} // namespace
} // namespace kadrela::reg
