// A table's rows without statements: a bulk fill all or nothing, read back by dbfread and
// by the engine, and rows read that stay as they were while the table changes.

#include "dbf_test_support.h"
#include "engine/database.h"
#include "engine/error.h"
#include "engine/table_files.h"
#include "engine/table_rows.h"
#include "engine/transaction.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace kadrela::engine;
using kadrela::base::Date;
using kadrela::testing::fileBytes;
using kadrela::testing::runPython;
using kadrela::testing::TempDir;

namespace {

class TableRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ID N(6,0), NUME C(10) and ZI D(8); the single starting row has a null date.
        createTable(table, {{"ID", 'N', 6, 0}, {"NUME", 'C', 10, 0}, {"ZI", 'D', 8, 0}});
        db.execute("INSERT INTO \"" + table + "\" VALUES (1, \"Ana\", NULL)");
    }
    // Forgetting cached tables makes the next test read from the files rather than what this one
    // left held.
    void TearDown() override { forgetCachedTables(); }

    // Every live record as dbfread decodes it, one line each.
    std::string dbfread() const
    {
        // dbfread prints a null date as None and a date in ISO form, as the expected output shows.
        return runPython(dir.path(), "import dbfread\nfor r in dbfread.DBF('" + table
                                         + "', encoding='cp1250'):\n    print(r['ID'], r['NUME'], r['ZI'])\n");
    }
    // For a SELECT, execute returns the number of rows, which serves here as the count of live
    // records.
    int64_t count() const { return db.execute("SELECT * FROM \"" + table + "\""); }

    TempDir dir;
    std::string table = (dir / "T.dbf").string();
    Database db;
};

std::vector<Value> row(int id, const std::string &name)
{
    // Every row from this helper carries 15 January 2013.
    return {Value::number(id), Value::text(name), Value::date(*Date::fromYmd(2013, 1, 15))};
}

} // namespace

TEST_F(TableRowsTest, AppendedRowsFollowTheTableAsOtherReadersAndTheEngineSeeThem)
{
    // appendRows hands the callback an AppendRow to call once per row and returns how many rows it
    // wrote.
    const size_t appended = appendRows(table, [](const AppendRow &append) {
        append(row(2, "Ion"));
        // "Ş" exists in code page 1250 and passes through unchanged; the null date reads back as
        // None.
        append({Value::number(3), Value::text("Şerban"), Value()});
    });
    EXPECT_EQ(appended, 2u);
    EXPECT_EQ(dbfread(), "1 Ana None\n2 Ion 2013-01-15\n3 Şerban None\n");

    forgetCachedTables(); // read from the file, not from what the write left cached
    const TableRows rows = readTableRows(table);
    ASSERT_EQ(rows.fields().size(), 3u);
    EXPECT_EQ(rows.fields()[1], (FieldInfo{"NUME", 'C', 10, 0}));
    ASSERT_EQ(rows.rowCount(), 3u);
    EXPECT_EQ(rows.at(1, 0).asNumber(), 2);
    EXPECT_EQ(rows.at(1, 2).asDate(), *Date::fromYmd(2013, 1, 15));
    EXPECT_EQ(rows.at(2, 1).asText(), "Şerban");
    EXPECT_TRUE(rows.at(2, 2).isNull());
}

TEST_F(TableRowsTest, RowsReadStayAsTheyWereWhileTheTableChanges)
{
    // A TableRows is a snapshot: the update and append that follow leave it at one row with "Ana".
    const TableRows before = readTableRows(table);
    db.execute("UPDATE \"" + table + "\" SET NUME=\"Maria\" WHERE ID=1");
    appendRows(table, [](const AppendRow &append) { append(row(2, "Ion")); });

    EXPECT_EQ(before.rowCount(), 1u);
    EXPECT_EQ(before.at(0, 1).asText(), "Ana");
    const TableRows after = readTableRows(table);
    ASSERT_EQ(after.rowCount(), 2u);
    EXPECT_EQ(after.at(0, 1).asText(), "Maria");
}

// A row that does not fit fails the whole fill, the rows handed before it included.
TEST_F(TableRowsTest, ARowThatDoesNotFitWritesNothingOfTheFill)
{
    const struct {
        const char *what;
        std::vector<Value> bad;
    } cases[] = {
        {"one value too many", {Value::number(9), Value::text("X"), Value(), Value::number(1)}},
        {"one value too few", {Value::number(9), Value::text("X")}},
        {"a text longer than its field", row(9, "Constantina")},
        {"a number wider than its field", row(1234567, "X")},
        {"a character code page 1250 lacks", row(9, "Ω")},
    };
    const auto bytes = fileBytes(table);
    // Each case appends a good row before the bad one; unchanged bytes and a count of 1 show the
    // good row was dropped too.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(appendRows(table,
                                [&](const AppendRow &append) {
                                    append(row(2, "Ion"));
                                    append(c.bad);
                                }),
                     Error);
        EXPECT_EQ(fileBytes(table), bytes);
        EXPECT_EQ(count(), 1);
    }
    // An exception thrown by the callback itself reaches the caller as the same type, and the file
    // stays untouched.
    EXPECT_THROW(appendRows(table, [](const AppendRow &append) {
                     append(row(2, "Ion"));
                     throw std::runtime_error("the source of the rows failed");
                 }),
                 std::runtime_error);
    EXPECT_EQ(fileBytes(table), bytes);
    EXPECT_THROW(appendRows((dir / "Lipsa.dbf").string(), [](const AppendRow &) {}), Error);
    EXPECT_THROW(readTableRows((dir / "Lipsa.dbf").string()), Error);
}

TEST_F(TableRowsTest, InsideATransactionTheFillIsPartOfIt)
{
    {
        // tx is destroyed without commit, which rolls its rows back.
        Transaction tx;
        appendRows(table, [](const AppendRow &append) { append(row(2, "Ion")); });
        EXPECT_EQ(count(), 2); // the transaction sees its own rows
    } // rolled back
    EXPECT_EQ(count(), 1);

    {
        Transaction tx;
        db.execute("INSERT INTO \"" + table + "\" VALUES (2, \"Ion\", NULL)");
        // The failed fill takes the earlier INSERT with it: commit throws and the count returns to
        // 1.
        EXPECT_THROW(appendRows(table, [](const AppendRow &append) { append(row(3, "Constantina")); }), Error);
        EXPECT_THROW(tx.commit(), Error); // a failed fill ends the transaction as a failed statement does
    }
    EXPECT_EQ(count(), 1);

    {
        Transaction tx;
        appendRows(table, [](const AppendRow &append) { append(row(2, "Ion")); });
        tx.commit();
    }
    // Forgetting cached tables makes the count read the committed file.
    forgetCachedTables();
    EXPECT_EQ(count(), 2);
}
