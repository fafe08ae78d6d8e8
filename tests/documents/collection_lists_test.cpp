// The summary of amounts to collect and the degree of collection: the figures per group
// and person type, and the spreadsheets as python3-xlrd reads them back.

#include "documents_fixture.h"

#include "reports/collection_lists.h"
#include "storage/startup.h"
#include "xlrd_check.h"

#include <cstdio>
#include <memory>

namespace kadrela::testing {
namespace {

constexpr int Year = storage::FiscalYear;

// The sheet's rows from the sixth on (after the titles and headings), as xlrd reads them:
// one line per row, cells separated by '|' with the trailing empty ones dropped, numbers
// as integers.
std::string readRowsWithXlrd(const std::filesystem::path &file)
{
    return xlrdPrint(file, "for r in range(5, sh.nrows):\n"
                           "    print('|'.join(str(int(c.value)) if c.ctype == 2 else str(c.value) for c in sh.row(r)).rstrip('|'))");
}

class CollectionListsTest : public DocumentsFixture {};

TEST_F(CollectionListsTest, SummaryCountsACreditAndADebitDecreaseOnce)
{
    // 80 lei of tax against 50 lei paid in advance: 30 is to collect, nothing is credit.
    household(1, "Bran", "1", "Popescu Ion", "1800101080011");
    taxGroup(1, 1, "Bran", "Impozit pe cladiri", 80, 80, 0, 0, 50);
    // A decrease of debit (60) larger than the arrears (50) wipes them and lowers the
    // current amount by the remaining 10; increases 8% on the arrears, 4% on the first half.
    household(2, "Bran", "2", "SC Lemn SRL", "", "JURIDICA");
    taxGroup(2, 2, "Bran", "Impozit pe mijloace de transport", 100, 100, 0, 50);
    debit(1, 2, "Scadere", -60, "01.02.2013");
    // A row of no household counts nowhere, whether the town is read whole or by household.
    taxGroup(3, 9, "Bran", "Impozit pe cladiri", 500, 500, 0, 0, 0);

    const auto rows = reports::collectionSummary(data, Year, day("15.05.2013"));
    EXPECT_EQ(rows, (std::vector<reports::SummaryRow>{
                        {"Impozit pe cladiri", "FIZICA", 0, 30, 0, 0},
                        {"Impozit pe mijloace de transport", "JURIDICA", 0, 90, 6, 0},
                    }));
    // One locality's households only.
    EXPECT_EQ(reports::collectionSummary(data, Year, day("15.05.2013"), std::string("Bran")), rows);
    EXPECT_TRUE(reports::collectionSummary(data, Year, day("15.05.2013"), std::string("Moeciu")).empty());

    const auto file = app / "rezumat.xls";
    reports::writeCollectionSummary(ui, data, app, rows, day("15.05.2013"), file);
    EXPECT_EQ(readRowsWithXlrd(file), "1|Impozit pe cladiri|FIZICA|0|30|0|0\n"
                                      "2|Impozit pe mijloace de transport|JURIDICA|0|90|0|6\n"
                                      "|TOTAL||0|120|0|6\n");
}

// One locality of most of the town, in a process that has not read the tables: its summary
// reads household by household through the index files to the last one (a record of
// another locality's household that a full read refuses does not stop it) and gives what
// the tables read whole give.
TEST_F(CollectionListsTest, ALargeLocalitysSummaryIsReadHouseholdByHousehold)
{
    townWithALargeLocality();
    const auto wholeTables = reports::collectionSummary(data, Year, day("15.05.2013"), std::string("Bran"));
    ASSERT_FALSE(wholeTables.empty());
    keepIndexFilesAsStartUp();
    markHouseholdRecords(TownHouseholds, 'X');
    std::vector<reports::SummaryRow> throughIndexes;
    EXPECT_NO_THROW(throughIndexes = reports::collectionSummary(data, Year, day("15.05.2013"), std::string("Bran")));
    markHouseholdRecords(TownHouseholds, ' ');
    EXPECT_EQ(throughIndexes, wholeTables);
}

TEST_F(CollectionListsTest, DegreeColumnsAndTheDayFigure)
{
    household(1, "Bran", "1", "Popescu Ion");
    household(2, "Bran", "2", "Ionescu Ana");
    household(3, "Bran", "3", "SC Lemn SRL", "", "JURIDICA");
    taxGroup(1, 1, "Bran", "Impozit pe cladiri", 100, 100, 0);
    taxGroup(2, 2, "Bran", "Impozit pe cladiri", 60, 60, 0);
    taxGroup(3, 3, "Bran", "Impozit pe cladiri", 500, 500, 0);
    // The fixture's debit changes are of the vehicle tax.
    debit(1, 1, "Scadere", -20, "01.02.2013");
    debit(2, 2, "Cumparare", 70, "01.02.2013");
    const auto receipt = [&](int id, int idgos, const char *grupa, int reducere) {
        db.execute("INSERT INTO " + table("Chitante.dbf") + " (IDCHIT, IDGOS, GRUPA, REDUCERE) VALUES ("
                   + std::to_string(id) + ", " + std::to_string(idgos) + ", \"" + grupa + "\", "
                   + std::to_string(reducere) + ")");
    };
    receipt(1, 2, "Impozit pe cladiri", 6);
    receipt(2, 2, "Salubritate", 3); // not one of the four taxes

    const auto rows = reports::collectionDegree(data);
    EXPECT_EQ(rows, (std::vector<reports::DegreeRow>{
                        {"Impozit pe cladiri", "FIZICA", 160, 0, 0, 6},
                        {"Impozit pe cladiri", "JURIDICA", 500, 0, 0, 0},
                        {"Impozit pe mijloace de transport", "FIZICA", 0, 70, 20, 0},
                    }));
    EXPECT_EQ(reports::collectionDegree(data, std::string("Bran")), rows);
    EXPECT_TRUE(reports::collectionDegree(data, std::string("Moeciu")).empty());
    const auto file = app / "grad.xls";
    reports::writeCollectionDegree(ui, data, app, rows, day("20.06.2013"), file);
    EXPECT_EQ(readRowsWithXlrd(file), "1|Impozit pe cladiri|FIZICA|160|0|0|6|154\n"
                                      "2|Impozit pe cladiri|JURIDICA|500|0|0|0|500\n"
                                      "3|Impozit pe mijloace de transport|FIZICA|0|70|20|0|50\n"
                                      "|TOTAL||660|70|20|6|704\n");
}

} // namespace
} // namespace kadrela::testing
