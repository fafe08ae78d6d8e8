// The verification window's duplicate searches and its roll filter.

#include "storage/duplicates.h"

#include "engine/database.h"
#include "storage/schema.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace kadrela::storage {
// Lets gtest print a DuplicateRoll as roll x count in failure messages.
void PrintTo(const DuplicateRoll &d, std::ostream *os) { *os << d.rol << "x" << d.count; }
} // namespace kadrela::storage

namespace fs = std::filesystem;
using namespace kadrela::storage;
using kadrela::testing::TempDir;

namespace {

// Creates a fresh Data directory with only the debts and balances tables; balance and debt fill
// just the columns the duplicate searches read.
struct Fixture {
    TempDir dir;
    fs::path data = dir / "Data";
    kadrela::engine::Database db;
    Fixture()
    {
        fs::create_directories(data);
        db.execute(createTableStatement(data, *findTable("Datorii.dbf")));
        db.execute(createTableStatement(data, *findTable("SoldCalc.dbf")));
    }
    void balance(const std::string &rol, const std::string &group)
    {
        db.execute("INSERT INTO \"" + (data / "SoldCalc.dbf").string() + "\" (ROL, GRUPA) VALUES (\"" + rol + "\", \"" + group + "\")");
    }
    void debt(const std::string &rol, const std::string &denum)
    {
        db.execute("INSERT INTO \"" + (data / "Datorii.dbf").string() + "\" (ROL, DENUM) VALUES (\"" + rol + "\", \"" + denum + "\")");
    }
};

} // namespace

TEST(Duplicates, RollsWithOtherThanOneBuildingsRowAreListed)
{
    Fixture f;
    f.balance("7", "Impozit pe cladiri");
    f.balance("12", "Impozit pe cladiri");
    f.balance("12", "Impozit pe cladiri");
    f.balance("12", "Impozit pe teren intravilan");
    f.balance("3", "Impozit pe cladiri");
    f.balance("3", "Impozit pe cladiri");
    f.balance("3", "Impozit pe cladiri");
    // Roll 7 has exactly one buildings row and is hidden. Roll 12 counts 2, since its land row is
    // not counted, and roll 3 counts 3. Roll 5 has no buildings row, so it gets no row at all
    // rather than a count of 0.
    f.balance("5", "Impozit pe teren intravilan"); // none of the group: not listed
    f.balance("5", "Impozit pe teren intravilan");

    // One row per roll with its count in NR; the NR<>1 filter hides rolls with exactly one row.
    auto rs = duplicateBalancesQuery(f.db, f.data);
    EXPECT_EQ(rs.filter(), "NR<>1");
    EXPECT_EQ(rs.columnName(0), "ROL");
    EXPECT_EQ(rs.columnName(1), "NR");
    // ROL is text, so "12" sorts before "3".
    EXPECT_EQ(duplicateRolls(rs), (std::vector<DuplicateRoll>{{"12", 2}, {"3", 3}}));
}

TEST(Duplicates, RollsWithOtherThanOneVapoareDebtAreListed)
{
    Fixture f;
    f.debt("1", "Vapoare");
    f.debt("1", "Vapoare");
    f.debt("2", "Vapoare");
    f.debt("2", "Barci cu motor");
    f.debt("4", "Barci cu motor");
    f.debt("4", "Barci cu motor");
    // Roll 1 has two Vapoare rows, roll 2 has one and roll 4 has none, so only roll 1 is listed.
    // The balances table is empty, so its search lists nothing.
    EXPECT_EQ(duplicateRolls(duplicateDebtsQuery(f.db, f.data)), (std::vector<DuplicateRoll>{{"1", 2}}));
    EXPECT_TRUE(duplicateRolls(duplicateBalancesQuery(f.db, f.data)).empty());
}

TEST(Duplicates, RollFilterOfTheUpperGrid)
{
    // An empty roll gives no filter at all, so every row shows.
    EXPECT_EQ(rollFilter(""), "");
    EXPECT_EQ(rollFilter("12"), "(ROL='12')");

    // The filter keeps only the rows of that roll, also for a roll holding a quote.
    Fixture f;
    f.debt("12", "A");
    f.debt("12A", "B");
    f.debt("O'1", "C");
    auto rs = f.db.query("SELECT * FROM \"" + (f.data / "Datorii.dbf").string() + "\"");
    // "12A" is left out, so the roll must match in full, not as a prefix.
    rs.setFilter(rollFilter("12"));
    EXPECT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.text("DENUM"), "A");
    rs.setFilter(rollFilter("O'1"));
    EXPECT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.text("DENUM"), "C");
}

TEST(Duplicates, SwitchingTablesStoresAHalfEditedCellFirst)
{
    Fixture f;
    f.debt("12", "Vapoare");
    f.debt("13", "Barci");
    f.balance("12", "Impozit pe cladiri");

    // VerificationTables opens its own tables over data, so f.db sees only what it has posted.
    VerificationTables tables(f.data);
    tables.showDebts();
    EXPECT_EQ(tables.explanation(), "Baza de date cu datoriile ...");
    EXPECT_EQ(tables.table().recordCount(), 2);
    tables.table().edit();
    tables.table().setValue("DENUM", kadrela::engine::Value::text("Corectat"));

    // Switching tables posts the half-edited DENUM first; the separate query below proves it
    // reached the file.
    tables.showBalances();
    EXPECT_EQ(tables.explanation(), "Baza de date cu soldurile ...");
    EXPECT_EQ(tables.table().recordCount(), 1);
    auto rs = f.db.query("SELECT DENUM FROM \"" + (f.data / "Datorii.dbf").string() + "\" WHERE ROL=\"12\"");
    EXPECT_EQ(rs.text("DENUM"), "Corectat");

    // The roll filter follows the table shown; an empty field removes it.
    tables.setRoll("13");
    // The roll filter applies to the table shown and stays when switching: roll 13 has no balance
    // row but one debt row.
    EXPECT_EQ(tables.table().recordCount(), 0);
    tables.showDebts();
    EXPECT_EQ(tables.table().recordCount(), 1);
    EXPECT_EQ(tables.table().text("DENUM"), "Barci");
    tables.setRoll("");
    EXPECT_EQ(tables.table().recordCount(), 2);
}

TEST(Duplicates, AnEditThatCannotBeStoredIsDroppedAndTheSwitchGoesOn)
{
    Fixture f;
    f.debt("12", "Vapoare");
    f.balance("12", "Impozit pe cladiri");
    VerificationTables tables(f.data);
    tables.showDebts();
    tables.table().edit();
    tables.table().setValue("DENUM", kadrela::engine::Value::text("Corectat"));
    // Another workstation deletes the row meanwhile: the post fails.
    f.db.execute("DELETE FROM \"" + (f.data / "Datorii.dbf").string() + "\"");
    // The post fails because the row is gone. The switch must still finish: the edit is dropped
    // and the balances table is shown.
    EXPECT_NO_THROW(tables.showBalances());
    EXPECT_EQ(tables.table().recordCount(), 1);
    EXPECT_EQ(f.db.query("SELECT * FROM \"" + (f.data / "Datorii.dbf").string() + "\"").recordCount(), 0);
}
