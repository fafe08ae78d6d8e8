/*
 * Tests the record-at-a-time Table interface and the maintenance functions on a three-row table
 * that each SetUp creates through TableStore and each TearDown clears. Table is driven through
 * browsing, filtering, locating, appending, editing, posting, cancelling and removing. Writes made
 * straight through the store stand in for another workstation changing the file under an open
 * Table. Two tests fork a child that keeps the table open and coordinate with it over two pipes:
 * one tells the parent the table is open, the other lets the child go, while a short busy timeout
 * makes blocked opens fail quickly.
 */
#include "dbf_test_support.h"
#include "engine/error.h"
#include "engine/maintenance.h"
#include "engine/storage/table_store.h"
#include "engine/table.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace kadrela::engine;
using kadrela::testing::fileBytes;
using kadrela::testing::TempDir;

namespace {

class TableMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each field is name, type, length and decimals, with 'N' numeric and 'C' character; the
        // second record leaves SUMA null.
        store.create(path, {{"IDGOS", 'N', 10, 0}, {"ROL", 'C', 9, 0}, {"NUMEP", 'C', 20, 0}, {"SUMA", 'N', 6, 0}});
        store.write(path, [](TableWriter &w) {
            w.append({Value::number(1), Value::text("12"), Value::text("IONESCU ION"), Value::number(10)});
            w.append({Value::number(2), Value::text("13"), Value::text("POPESCU ANA"), Value()});
            w.append({Value::number(3), Value::text("12"), Value::text("IONITA VASILE"), Value::number(30)});
        });
    }
    void TearDown() override { store.clear(); }
    TempDir dir;
    // dir is declared before path, so the directory exists when the path is built from it.
    std::string path = (dir / "Gospodar.dbf").string();
    TableStore &store = TableStore::instance();
};

} // namespace

TEST_F(TableMode, BrowseFilterAndLocate)
{
    Table t;
    t.open(path);
    EXPECT_EQ(t.recordCount(), 3);
    EXPECT_EQ(t.text("NUMEP"), "IONESCU ION");
    // After last() the table reports eof yet still reads record 3.
    t.last();
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.number("idgos"), 3);
    // '*' acts as a prefix wildcard here: only IONITA VASILE has ROL 12 and a name starting IONI,
    // so the filtered count is 1.
    t.setFilter("ROL='12' AND NUMEP='IONI*'");
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.number("IDGOS"), 3);
    t.clearFilter();
    // With both flags set, the lowercase "popescu" matches "POPESCU ANA".
    EXPECT_TRUE(t.locate("ROL;NUMEP", {Value::text("13"), Value::text("popescu")}, {true, true}));
    EXPECT_EQ(t.number("IDGOS"), 2);
    EXPECT_TRUE(t.isNull("SUMA"));
    // A null SUMA read as money gives the same text as a default Decimal.
    EXPECT_EQ(t.money("SUMA").toString(), kadrela::base::Decimal().toString());
    EXPECT_FALSE(t.locate("ROL", {Value::text("99")}));
    // A failed locate leaves the position on record 2.
    EXPECT_EQ(t.number("IDGOS"), 2); // stays put
    EXPECT_THROW(t.value("NOPE"), Error);
    EXPECT_THROW(t.setFilter("NOPE='1'"), Error);
    EXPECT_THROW(t.open((dir / "Lipsa.dbf").string()), Error);
}

TEST_F(TableMode, AppendEditPostAndCancel)
{
    Table t;
    t.open(path);
    t.append();
    t.setValue("IDGOS", Value::number(4));
    t.setValue("ROL", Value::text("14"));
    // ROL holds 9 characters, so the 10-character text is rejected and the earlier "14" stays.
    EXPECT_THROW(t.setValue("ROL", Value::text("1234567890")), Error); // ROL holds 9
    EXPECT_EQ(t.text("ROL"), "14");
    t.post();
    EXPECT_EQ(t.recordCount(), 4);
    EXPECT_EQ(t.number("IDGOS"), 4); // on the new record
    EXPECT_TRUE(t.isNull("NUMEP") || t.text("NUMEP").empty());

    t.first();
    t.edit();
    t.setValue("SUMA", Value::number(11.5)); // rounded half away from zero
    // cancel drops the pending 11.5, leaving the stored 10.
    t.cancel();
    EXPECT_EQ(t.number("SUMA"), 10);

    // Another workstation changes NUMEP of record 1 while we edit its SUMA: both changes stay.
    t.edit();
    t.setValue("SUMA", Value::number(11.5));
    // This store write changes only NUMEP while the edit is pending; post keeps it and adds the
    // SUMA change.
    store.write(path, [](TableWriter &w) {
        w.update(0, {Value::number(1), Value::text("12"), Value::text("IONESCU ION II"), Value::number(10)});
    });
    t.post();
    EXPECT_EQ(t.number("SUMA"), 12);
    EXPECT_EQ(t.text("NUMEP"), "IONESCU ION II");
    // Clearing the store makes the next read come from the file instead of what the store held.
    store.clear();
    auto s = store.read(path);
    EXPECT_EQ(s->at(0, 3), Value::number(12));
    EXPECT_EQ(s->at(0, 2), Value::text("IONESCU ION II"));

    // Editing a record another workstation deleted is an error, not a resurrection.
    t.next();
    t.edit();
    t.setValue("SUMA", Value::number(1));
    // Record 1 is deleted under the pending edit, so post must throw; three rows remain, not four.
    store.write(path, [](TableWriter &w) { w.remove(1); });
    EXPECT_THROW(t.post(), Error);
    EXPECT_EQ(store.read(path)->rowCount(), 3u);
}

TEST_F(TableMode, RemoveMovesToTheNextRecord)
{
    Table t;
    t.open(path);
    t.next();
    t.remove();
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_EQ(t.number("IDGOS"), 3);
    // Header is 32 bytes plus four 32-byte field descriptors plus one terminator byte, 161; each
    // record is a 1-byte flag plus 10+9+20+6, so 46 bytes, and record 1 starts at 161+46=207.
    EXPECT_EQ(fileBytes(path)[32 * 4 + 33 + 1 * (1 + 10 + 9 + 20 + 6)], '*');
}

TEST_F(TableMode, MaintenanceEntryPoints)
{
    auto before = fileBytes(path);
    addIndex(path, "IDGOS");
    EXPECT_EQ(before, fileBytes(path)); // other readers see no change
    EXPECT_THROW(addIndex(path, "NOPE"), Error);
    EXPECT_THROW(addIndex((dir / "Lipsa.dbf").string(), "IDGOS"), Error);
    EXPECT_FALSE(std::filesystem::exists(dir / "Gospodar.mdx"));
    // Deleting record 0 and packing moves IDGOS 3 from row 2 to row 1, which rowsEqualTo later
    // reports as {1}.
    store.write(path, [](TableWriter &w) { w.remove(0); });
    packTable(path);
    auto fields = tableFields(path);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[3], (FieldInfo{"SUMA", 'N', 6, 0}));
    widenCharField(path, "NUMEP", 40);
    EXPECT_EQ(tableFields(path)[2].length, 40);
    EXPECT_EQ(store.read(path)->rowsEqualTo(0, Value::number(3)), std::vector<uint32_t>{1});
}

TEST_F(TableMode, ExclusiveOpenFailsWhileAnotherProgramUsesTheTable)
{
    // A 50 ms busy timeout makes the blocked opens fail fast; it is set back to 1000 at the end.
    store.setBusyTimeout(50);
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        // The forked child clears the store state it inherited and opens the file itself; _exit
        // leaves without running the test framework's shutdown in the child.
        TableStore::instance().clear();
        Table held;
        held.open(path, true);
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    // Blocks until the child reports it holds the table.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    Table t;
    EXPECT_THROW(t.open(path, true), Error);
    // While the child holds the table exclusively, a shared open fails as well.
    EXPECT_THROW(t.open(path), Error);
    (void)!::write(release[1], &c, 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // After waitpid the child has exited, so the exclusive open now succeeds.
    t.open(path, true);
    EXPECT_EQ(t.recordCount(), 3);
    store.setBusyTimeout(1000);
}

TEST_F(TableMode, AnOpenTableCannotBePackedUnderIt)
{
    store.setBusyTimeout(50);
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        TableStore::instance().clear();
        Table browsing;
        browsing.open(path);
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    // A plain open by the child still lets statements read, while pack and drop need the table to
    // themselves.
    EXPECT_EQ(store.read(path)->rowCount(), 3u); // statements still run beside it
    try {
        packTable(path);
        ADD_FAILURE() << "packed a table another program has open";
    } catch (const Error &e) {
        EXPECT_EQ(std::string(e.what()), "Table is in use by another program: " + path);
    }
    EXPECT_THROW(store.drop(path), Error);
    EXPECT_TRUE(store.exists(path));
    (void)!::write(release[1], &c, 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_NO_THROW(packTable(path));
    EXPECT_NO_THROW(store.drop(path));
    EXPECT_FALSE(store.exists(path));
    store.setBusyTimeout(1000);
}

// Record numbers change with a pack: an edit begun before must not land on another record.
TEST_F(TableMode, AnEditDoesNotOutliveAPackOfThisProgram)
{
    // With record 0 deleted, the pack renumbers the remaining rows, so a post aimed at the old
    // record number must throw and close the table instead of writing.
    store.write(path, [](TableWriter &w) { w.remove(0); });
    Table t;
    t.open(path);
    t.last(); // IDGOS 3, record 2; after the pack record 1
    t.edit();
    t.setValue("NUMEP", Value::text("SCHIMBAT"));
    packTable(path);
    EXPECT_THROW(t.post(), Error);
    auto s = store.read(path);
    ASSERT_EQ(s->rowCount(), 2u);
    EXPECT_EQ(s->at(0, 2), Value::text("POPESCU ANA"));
    EXPECT_EQ(s->at(1, 2), Value::text("IONITA VASILE"));
    EXPECT_FALSE(t.isOpen());
}
