// The lists written one row per household: the arrears and the credits at 1 January and the
// detailed list of amounts to collect, read back with python3-xlrd. The expected cells are
// worked out by hand from the rows each test stores.

#include "documents_fixture.h"

#include "reports/collection_lists.h"
#include "reports/household_lists.h"
#include "storage/startup.h"
#include "xlrd_check.h"

#include <cstdio>
#include <memory>

namespace kadrela::testing {
namespace {

constexpr int Year = storage::FiscalYear;

// The sheet from its seventh row on (the headings), as xlrd reads it: one line per row,
// cells separated by '|' with the trailing empty ones dropped, numbers as integers; then
// the merged heading ranges as "merged r0 r1 c0 c1" lines.
std::string readSheetWithXlrd(const std::filesystem::path &file)
{
    return xlrdPrint(file, "for r in range(6, sh.nrows):\n"
                           "    print('|'.join(str(int(c.value)) if c.ctype == 2 else str(c.value) for c in sh.row(r)).rstrip('|'))\n"
                           "for m in sorted(sh.merged_cells):\n"
                           "    print('merged', *m)");
}

// The head of the sheet: rows 1 to 5 as "row,col=value" for the non-empty cells.
std::string readHeadWithXlrd(const std::filesystem::path &file)
{
    return xlrdPrint(file, "print(';'.join('%d,%d=%s' % (r + 1, c + 1, sh.cell_value(r, c)) for r in range(5)"
                           " for c in range(sh.ncols) if sh.cell_value(r, c) != ''))");
}

class HouseholdListsTest : public DocumentsFixture {
protected:
    void SetUp() override
    {
        DocumentsFixture::SetUp();
        settings.createIniTable(data);
    }
    // The balance at 1 January of a SoldCalc row.
    void opening(int64_t idres, int dator, int depoz, int major)
    {
        db.execute("UPDATE " + table("SoldCalc.dbf") + " SET DATORI=" + std::to_string(dator) + ", DEPOZI="
                   + std::to_string(depoz) + ", MAJORI=" + std::to_string(major)
                   + " WHERE IDRES=" + std::to_string(idres));
    }
    void restIni(int64_t iddat, int restini)
    {
        db.execute("UPDATE " + table("Datorii.dbf") + " SET RESTINI=" + std::to_string(restini)
                   + " WHERE IDDAT=" + std::to_string(iddat));
    }
};

TEST_F(HouseholdListsTest, ArrearsAndCreditsAtFirstOfJanuary)
{
    household(1, "Bran", "1", "Popescu Ion", "1800101080011");
    taxGroup(1, 1, "Bran", "Impozit pe cladiri", 0, 0, 0);
    opening(1, 100, 0, 8);
    taxGroup(2, 1, "Bran", "Impozit pe teren intravilan", 0, 0, 0);
    // Only a deposit: a credit of 40, nothing in arrears.
    household(2, "Bran", "2", "Ionescu Ana", "2800101080012");
    taxGroup(3, 2, "Bran", "Impozit pe cladiri", 0, 0, 0);
    opening(3, 0, 40, 0);
    // A fee left from last year (25); one dated after 1 January does not count.
    household(3, "Bran", "3", "Marin Dan");
    owed(1, 3, "Bran", "Salubritate", "Salubritate 2012", 0, 25, 0, 0, "", "", "01.01.2013");
    restIni(1, 25);
    owed(2, 3, "Bran", "Iluminat", "Iluminat", 0, 15, 0, 0, "", "", "05.02.2013");
    restIni(2, 15);
    household(4, "Moeciu", "10", "Stan Vasile");
    taxGroup(4, 4, "Moeciu", "Impozit pe cladiri", 0, 0, 0);
    opening(4, 60, 0, 0);

    struct Case {
        bool credits, exclude;
        std::optional<std::string> locality;
        const char *sheet;
        int64_t total;
    };
    const Case cases[] = {
        // Two columns for each of the first four groups; the fee's column appears with the
        // third household; the credit counts as nothing; the other locality is left out.
        {false, false, "Bran",
         "ROL|TITULAR|CNP|Impozit pe cladiri||Impozit pe teren intravilan||Salubritate||TOTAL\n"
         "|||Sold|Majorare|Sold|Majorare|Sold|Majorare\n"
         "1|Popescu Ion|1800101080011|100|8|||||108\n"
         "2|Ionescu Ana|2800101080012|||||||0\n"
         "3|Marin Dan||||||25||25\n"
         "|TOTAL||100|8|0|0|25|0|133\n"
         "merged 6 7 3 5\nmerged 6 7 5 7\nmerged 6 7 7 9\n",
         133},
        {false, true, std::nullopt,
         "ROL|TITULAR|CNP|Impozit pe cladiri||Impozit pe teren intravilan||Salubritate||TOTAL\n"
         "|||Sold|Majorare|Sold|Majorare|Sold|Majorare\n"
         "1|Popescu Ion|1800101080011|100|8|||||108\n"
         "3|Marin Dan||||||25||25\n"
         "10|Stan Vasile||60||||||60\n"
         "|TOTAL||160|8|0|0|25|0|193\n"
         "merged 6 7 3 5\nmerged 6 7 5 7\nmerged 6 7 7 9\n",
         193},
        // Credits: one column a group, shown positive; only the household with a deposit.
        {true, true, std::nullopt,
         "ROL|TITULAR|CNP|Impozit pe cladiri|TOTAL\n"
         "|||Plus\n"
         "2|Ionescu Ana|2800101080012|40|40\n"
         "|TOTAL||40|40\n",
         40},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.credits ? "credits" : "arrears") + (c.exclude ? " excluding" : ""));
        reports::ArrearsSelection selection;
        selection.credits = c.credits;
        selection.exclude = c.exclude;
        selection.locality = c.locality;
        const auto file = app / "ramas.xls";
        const auto totals = reports::arrearsList(ui, data, Year, selection, file);
        ASSERT_TRUE(totals);
        EXPECT_EQ(totals->total, c.total);
        EXPECT_EQ(readSheetWithXlrd(file), c.sheet);
    }
    EXPECT_EQ(readHeadWithXlrd(app / "ramas.xls"),
              "1,1=Primaria Primaria Bran;2,1=Localitatea  * toate *;4,3=LISTA PLUSURI 2013;5,3=la data de 01.01.2013\n");
}

TEST_F(HouseholdListsTest, ArrearsRollIntervalAndEmptySelection)
{
    household(1, "Bran", "7", "Popescu Ion");
    household(2, "Bran", "12", "Ionescu Ana");
    household(3, "Bran", "A5", "Marin Dan"); // not a number: always in the interval (and first)
    reports::ArrearsSelection selection;
    selection.firstRol = 5;
    selection.lastRol = 10;
    const auto file = app / "ramas.xls";
    const auto totals = reports::arrearsList(ui, data, Year, selection, file);
    ASSERT_TRUE(totals);
    EXPECT_EQ(totals->rows, 2);
    EXPECT_EQ(readSheetWithXlrd(file), "ROL|TITULAR|CNP|TOTAL\n\nA5|Marin Dan||0\n7|Popescu Ion||0\n|TOTAL||0\n");

    EXPECT_FALSE(reports::checkRollInterval(ui, 10, 5));
    EXPECT_EQ(ui.fieldProblems.back(), (std::pair<std::string, std::string>{"ROL0", "Interval incorect!"}));
    selection.locality = "Sohodol";
    std::filesystem::remove(file);
    EXPECT_FALSE(reports::arrearsList(ui, data, Year, selection, file));
    EXPECT_EQ(ui.messages.back().text, "Nu exista nici un ROL in intervalul specificat!");
    EXPECT_EQ(ui.messages.back().title, "Lista cu ramasite");
    EXPECT_FALSE(std::filesystem::exists(file));
}

class CollectionListTest : public HouseholdListsTest {
protected:
    void SetUp() override
    {
        HouseholdListsTest::SetUp();
        // 80 lei of tax against 50 paid in advance on 15 May: 30 to collect.
        household(1, "Bran", "1", "Popescu Ion", "1800101080011");
        taxGroup(1, 1, "Bran", "Impozit pe cladiri", 80, 80, 0, 0, 50);
        // A decrease (60) larger than the arrears (50) wipes them and lowers the current
        // amount by 10; 8% on the arrears and 4% on the first half make 6.
        household(2, "Bran", "2", "SC Lemn SRL", "", "JURIDICA");
        taxGroup(2, 2, "Bran", "Impozit pe mijloace de transport", 100, 100, 0, 50);
        debit(1, 2, "Scadere", -60, "01.02.2013");
        // A fee of 100 with a reduction of 10 and 20 left from before: 90 current once.
        household(3, "Bran", "3", "Marin Dan");
        owed(1, 3, "Bran", "Salubritate", "Salubritate", 100, 20, 10);
        // Only a deposit: a credit of 40.
        household(4, "Bran", "4", "Stan Vasile");
        taxGroup(3, 4, "Bran", "Impozit pe cladiri", 0, 0, 0, 0, 40);
        // An exempted tax with arrears of 30 (8% make 2): its current amount is 0, not the
        // exemption taken off a second time.
        household(5, "Bran", "5", "Dinu Maria");
        taxGroup(4, 5, "Bran", "Impozit pe cladiri", 100, 100, 0, 30, 0, 0, 100);
        household(6, "Moeciu", "1", "Pop Ilie");
        taxGroup(5, 6, "Moeciu", "Impozit pe cladiri", 100, 100, 0);
    }
};

TEST_F(CollectionListTest, WorkedGroupsAndTheTwoChoices)
{
    const std::string heading =
        "ROL|TITULAR|CNP|Impozit pe cladiri|||Impozit pe teren intravilan|||Impozit pe teren extravilan|||"
        "Impozit pe mijloace de transport|||Salubritate||TOTAL\n"
        "|||Ramas.|Curent|Major.|Ramas.|Curent|Major.|Ramas.|Curent|Major.|Ramas.|Curent|Major.|Ramas.|Curent\n";
    const std::string merged = "merged 6 7 3 6\nmerged 6 7 6 9\nmerged 6 7 9 12\nmerged 6 7 12 15\nmerged 6 7 15 17\n";
    struct Case {
        bool withCredits, withoutDebt;
        std::string rows;
        int64_t total;
    };
    const Case cases[] = {
        {false, false,
         "1|Popescu Ion|1800101080011||30|||||||||||||30\n"
         "2|SC Lemn SRL||||||||||||90|6|||96\n"
         "3|Marin Dan||||||||||||||20|90|110\n"
         "5|Dinu Maria||30||2||||||||||||32\n"
         "|TOTAL||30|30|2|0|0|0|0|0|0|0|90|6|20|90|268\n",
         268},
        {true, false,
         "1|Popescu Ion|1800101080011||30|||||||||||||30\n"
         "2|SC Lemn SRL||||||||||||90|6|||96\n"
         "3|Marin Dan||||||||||||||20|90|110\n"
         "4|Stan Vasile|||-40|||||||||||||-40\n"
         "5|Dinu Maria||30||2||||||||||||32\n"
         "|TOTAL||30|-10|2|0|0|0|0|0|0|0|90|6|20|90|228\n",
         228},
        {false, true,
         "1|Popescu Ion|1800101080011||30|||||||||||||30\n"
         "2|SC Lemn SRL||||||||||||90|6|||96\n"
         "3|Marin Dan||||||||||||||20|90|110\n"
         "4|Stan Vasile||||||||||||||||0\n"
         "5|Dinu Maria||30||2||||||||||||32\n"
         "|TOTAL||30|30|2|0|0|0|0|0|0|0|90|6|20|90|268\n",
         268},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.withCredits) + std::to_string(c.withoutDebt));
        reports::CollectionSelection selection;
        selection.locality = "Bran";
        selection.date = day("15.05.2013");
        selection.withCredits = c.withCredits;
        selection.withoutDebt = c.withoutDebt;
        const auto file = app / "deincasat.xls";
        const auto totals = reports::collectionList(ui, data, Year, selection, file);
        ASSERT_TRUE(totals);
        EXPECT_EQ(totals->total, c.total);
        EXPECT_EQ(readSheetWithXlrd(file), heading + c.rows + merged);
    }
    EXPECT_EQ(readHeadWithXlrd(app / "deincasat.xls"),
              "1,1=Primaria Primaria Bran;2,1=Localitatea Bran;4,3=LISTA DE INCASAT;5,3=la data de 15.05.2013\n");

    // The summary counts the same figures (and Moeciu's 100 with 2 of increases): the fee's
    // reduction once, the exemption once.
    const auto summary = reports::collectionSummary(data, Year, day("15.05.2013"));
    EXPECT_EQ(summary, (std::vector<reports::SummaryRow>{
                           {"Impozit pe cladiri", "FIZICA", 30, 130, 4, 40},
                           {"Impozit pe mijloace de transport", "JURIDICA", 0, 90, 6, 0},
                           {"Salubritate", "FIZICA", 20, 90, 0, 0},
                       }));
}

TEST_F(CollectionListTest, SelectionChecksAndAnEmptyLocality)
{
    EXPECT_FALSE(reports::checkCollectionSelection(ui, "", day("15.05.2013"), day("15.05.2013")));
    EXPECT_FALSE(reports::checkCollectionSelection(ui, "Bran", day("14.05.2013"), day("15.05.2013")));
    EXPECT_TRUE(reports::checkCollectionSelection(ui, "Bran", day("15.05.2013"), day("15.05.2013")));
    EXPECT_EQ(ui.fieldProblems, (std::vector<std::pair<std::string, std::string>>{
                               {"SatulX", "Nu ati ales satul!"}, {"DataC", "Data aleasa nu poate fi din trecut!"}}));

    reports::CollectionSelection selection;
    selection.locality = "Sohodol";
    selection.date = day("15.05.2013");
    EXPECT_FALSE(reports::collectionList(ui, data, Year, selection, app / "x.xls"));
    EXPECT_EQ(ui.messages.back().text, "Nu exista nici un ROL in Sohodol!");
    // " * indiferent *" lists every locality.
    selection.locality = reports::AnyLocalityItem;
    const auto totals = reports::collectionList(ui, data, Year, selection, app / "x.xls");
    ASSERT_TRUE(totals);
    EXPECT_EQ(totals->rows, 5);
}

TEST_F(CollectionListTest, MoreGroupsThanColumnsIsAnErrorAndNoFile)
{
    // 4 taxes, Salubritate and 57 fees make 62 groups, one more than a list holds.
    for (int g = 1; g <= 58; ++g)
        owed(100 + g, 3, "Bran", "Taxa " + std::to_string(g), "Taxa", 10);
    reports::CollectionSelection selection;
    selection.locality = "Bran";
    selection.date = day("15.05.2013");
    const auto file = app / "deincasat.xls";
    try {
        reports::collectionList(ui, data, Year, selection, file);
        ADD_FAILURE() << "no error";
    } catch (const reports::GroupColumnsExhausted &e) {
        EXPECT_EQ(std::string(e.what()), "Lista nu are loc pentru grupa Taxa 57: cel mult 61 grupe de creante!");
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(ui.progressLog.back(), "hide");
}

TEST_F(HouseholdListsTest, LocalitiesFromSateLstOrTheHouseholds)
{
    household(1, "Moeciu", "1", "A");
    household(2, "Bran", "2", "B");
    household(3, "Bran", "3", "C");
    EXPECT_EQ(reports::listLocalities(data), (std::vector<std::string>{"Bran", "Moeciu"}));
    ASSERT_TRUE(std::filesystem::exists(data / "Sate.lst"));
    household(4, "Sohodol", "4", "D");
    EXPECT_EQ(reports::listLocalities(data), (std::vector<std::string>{"Bran", "Moeciu"}));
}

} // namespace
} // namespace kadrela::testing
