// Several processes on one folder, as several workstations on a shared data folder.

#include "child_process.h"
#include "dbf_test_support.h"
#include "engine/database.h"
#include "engine/dbf/byte_order.h"
#include "engine/error.h"
#include "engine/table.h"
#include "engine/transaction.h"
#include "engine/storage/table_store.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

using namespace kadrela::engine;
using kadrela::testing::runPython;
using kadrela::testing::spawn;
using kadrela::testing::TempDir;
using kadrela::testing::waitFor;

namespace {

// Fixture for tests that run children against one table. Each test gets a fresh temporary folder
// holding Datorii.dbf with IDDAT N(10), WHO C(1) and SUMA N(6), created in SetUp. The store is a
// process-wide singleton that outlives the test, so TearDown calls clear() on it.
class Workstations : public ::testing::Test {
protected:
    void SetUp() override
    {
        store.create(table, {{"IDDAT", 'N', 10, 0}, {"WHO", 'C', 1, 0}, {"SUMA", 'N', 6, 0}});
    }
    void TearDown() override { store.clear(); }
    TempDir dir;
    // Members initialise in declaration order, so dir must stay declared before table, which
    // builds its path from dir.
    std::string table = (dir / "Datorii.dbf").string();
    TableStore &store = TableStore::instance();
};

} // namespace

TEST_F(Workstations, TwoProcessesAppendingAtOnceLoseNoRow)
{
    // Child A writes IDDAT 0..399 and child B writes 100000..100399. The two ranges never overlap,
    // so the set of IDs at the end has 800 members only if no row was lost or overwritten.
    const int perProcess = 400;
    // Reading first leaves a cached snapshot in the parent. Each later read must then notice the
    // children's appends instead of handing back that snapshot.
    store.read(table); // the parent has the table cached while the others write
    auto appender = [&](const char *who, int base) {
        // Each child does 400 separate writes, one append per write, so the two children's writes
        // interleave row by row.
        return spawn([=, this] {
            for (int i = 0; i < perProcess; ++i)
                store.write(table, [&](TableWriter &w) {
                    w.append({Value::number(base + i), Value::text(who), Value::number(i)});
                });
            return 0;
        });
    };
    pid_t a = appender("A", 0);
    pid_t b = appender("B", 100000);
    // Meanwhile this process reads: it must never see a half-written record or header.
    size_t lastCount = 0;
    // While the children run, the parent reads 200 times. The row count may only grow between
    // reads. IDDAT and WHO are filled on every append, so a null in either would mean a partly
    // written record was read.
    for (int i = 0; i < 200; ++i) {
        auto s = store.read(table);
        ASSERT_GE(s->rowCount(), lastCount);
        lastCount = s->rowCount();
        for (size_t r = 0; r < s->rowCount(); ++r)
            ASSERT_FALSE(s->at(r, 0).isNull() || s->at(r, 1).isNull()) << "row " << r;
    }
    EXPECT_EQ(waitFor(a), 0);
    EXPECT_EQ(waitFor(b), 0);
    auto s = store.read(table);
    ASSERT_EQ(s->rowCount(), 2u * perProcess);
    std::set<double> ids;
    for (size_t r = 0; r < s->rowCount(); ++r)
        ids.insert(s->at(r, 0).asNumber());
    EXPECT_EQ(ids.size(), 2u * perProcess);
    // dbfread reads the file on its own, so a count of 800 shows the header's record count agrees
    // with the records on disk.
    EXPECT_EQ(runPython(dir.path(), "import dbfread\nprint(len(list(dbfread.DBF('" + table + "'))))\n"),
              std::to_string(2 * perProcess) + "\n");
}

TEST_F(Workstations, ReadModifyWriteOfTwoProcessesDoesNotLoseUpdates)
{
    // One record with SUMA 0; both children then increment it.
    store.write(table, [](TableWriter &w) { w.append({Value::number(1), Value::text("X"), Value::number(0)}); });
    // Each process adds 1 to SUMA 150 times, reading the value under the write lock.
    auto adder = [&] {
        return spawn([this] {
            for (int i = 0; i < 150; ++i)
                store.write(table, [](TableWriter &w) {
                    // current() is the table as it stands under the write lock, so each increment
                    // starts from the other child's latest value. Reading the value before taking
                    // the lock would let both children read the same number, and one increment
                    // would be lost.
                    const TableSnapshot &t = w.current();
                    w.update(t.recordNumber(0), {t.at(0, 0), t.at(0, 1), Value::number(t.at(0, 2).asNumber() + 1)});
                });
            return 0;
        });
    };
    pid_t a = adder();
    pid_t b = adder();
    EXPECT_EQ(waitFor(a), 0);
    EXPECT_EQ(waitFor(b), 0);
    // Two children times 150 increments gives 300.
    EXPECT_EQ(store.read(table)->at(0, 2), Value::number(300));
}

TEST_F(Workstations, ChangesOfAnotherProcessAreSeenAndUnchangedFilesAreNotReread)
{
    store.write(table, [](TableWriter &w) { w.append({Value::number(1), Value::text("X"), Value::number(5)}); });
    auto first = store.read(table);
    // Comparing raw pointers checks that the second read gave back the same cached snapshot
    // object.
    EXPECT_EQ(store.read(table).get(), first.get()); // nothing changed: the same contents
    // Another process changes the record in place: same size, same record count.
    pid_t child = spawn([this] {
        store.write(table, [](TableWriter &w) { w.update(0, {Value::number(1), Value::text("Y"), Value::number(6)}); });
        return 0;
    });
    ASSERT_EQ(waitFor(child), 0);
    auto second = store.read(table);
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(second->at(0, 1), Value::text("Y"));
    // The parent still holds first, so that old snapshot stays alive with its old value after a
    // new one replaces it in the cache.
    EXPECT_EQ(first->at(0, 1), Value::text("X")); // a snapshot already handed out stays as it was
}

TEST_F(Workstations, ExclusiveUseKeepsOtherProcessesOut)
{
    // A short busy timeout makes the blocked child give up quickly instead of waiting for the
    // lock.
    store.setBusyTimeout(100);
    auto tryRead = [this] {
        return spawn([this] {
            TableStore::instance().setBusyTimeout(100);
            try {
                store.read(table);
                return 0;
            } catch (const Error &e) {
                // Exit code 1 means the exact exclusive-use message was thrown, 3 means some other
                // Error, and 0 means the read succeeded.
                return std::string(e.what()) == "Table is opened exclusively by another program: " + table ? 1 : 3;
            }
        });
    };
    {
        auto exclusive = store.useExclusively(table);
        EXPECT_EQ(waitFor(tryRead()), 1);
        // Exclusive use keeps other processes out, but the holder itself can still write.
        store.write(table, [](TableWriter &w) { w.append({Value::number(1), Value(), Value()}); }); // we still can
    }
    // Exclusive use ends when the handle leaves scope, so a child read now succeeds.
    EXPECT_EQ(waitFor(tryRead()), 0);

    // While another process holds the table exclusively, pack fails and changes nothing.
    int ready[2];
    // Two pipes form a handshake. The holder writes to ready once it holds the table, and it keeps
    // holding it until the parent writes to release. Without ready, pack could run before the
    // child takes the lock.
    ASSERT_EQ(::pipe(ready), 0);
    int release[2];
    ASSERT_EQ(::pipe(release), 0);
    pid_t holder = spawn([&] {
        auto hold = TableStore::instance().useExclusively(table);
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        return 0;
    });
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    // The file's bytes are saved so the failed pack can be shown to have changed nothing.
    auto before = kadrela::testing::fileBytes(table);
    try {
        store.pack(table);
        ADD_FAILURE() << "packed a table another program uses";
    } catch (const Error &e) {
        EXPECT_EQ(std::string(e.what()), "Table is in use by another program: " + table);
    }
    EXPECT_EQ(kadrela::testing::fileBytes(table), before);
    (void)!::write(release[1], &c, 1);
    EXPECT_EQ(waitFor(holder), 0);
    // Once the holder has exited, the same pack must succeed.
    EXPECT_NO_THROW(store.pack(table));
    // The timeout goes back to 1000 because the singleton keeps it for the tests that follow in
    // this process.
    store.setBusyTimeout(1000);
}

// Another process's single write is read as just the records it touched; the contents
// and indexes must come out as a full read of the file gives them.
TEST_F(Workstations, AnotherProcesssWriteIsReadRecordByRecord)
{
    store.write(table, [](TableWriter &w) {
        for (int i = 0; i < 50; ++i)
            w.append({Value::number(i), Value::text(i % 2 ? "A" : "B"), Value::number(i % 7)});
    });
    // Querying fields 1 and 2 makes the snapshot hold indexes on them, so patching must also keep
    // those indexes right. Only the address is returned, and it is used just to compare identity.
    auto indexed = [this] {
        auto s = store.read(table);
        s->rowsEqualTo(1, Value::text("A")); // indexes to be maintained
        s->rowsEqualTo(2, Value::number(3));
        return s.get();
    };
    using Change = std::function<void(TableWriter &)>;
    struct Case {
        const char *name;
        std::vector<Change> writes; // one child write each
        // True when the parent is expected to patch its cached snapshot in place, keeping the same
        // object, rather than build a new one.
        bool recordByRecord;
    } cases[] = {
        {"append", {[](TableWriter &w) { w.append({Value::number(100), Value::text("A"), Value::number(3)}); }}, true},
        {"update", {[](TableWriter &w) { w.update(7, {Value::number(7), Value::text("B"), Value::number(3)}); }}, true},
        {"delete", {[](TableWriter &w) { w.remove(9); w.remove(3); }}, true},
        {"update, delete and append at once",
         {[](TableWriter &w) {
             w.update(10, {Value::number(10), Value::text("C"), Value()});
             w.remove(40);
             w.append({Value::number(101), Value::text("A"), Value::number(3)});
             w.append({Value::number(102), Value::text("B"), Value::number(1)});
         }},
         true},
        {"two writes", {[](TableWriter &w) { w.remove(11); }, [](TableWriter &w) { w.remove(12); }}, false},
    };
    for (const Case &c : cases) {
        const TableSnapshot *before = indexed();
        pid_t child = spawn([&] {
            for (const Change &change : c.writes)
                store.write(table, change);
            return 0;
        });
        ASSERT_EQ(waitFor(child), 0) << c.name;
        auto now = store.read(table);
        // The same address as before means the cached snapshot was patched in place.
        EXPECT_EQ(now.get() == before, c.recordByRecord) << c.name;
        // The patched contents are copied before clear() empties the cache. The next read then
        // rebuilds the table from the file alone, and both versions are compared.
        auto copy = std::make_shared<TableSnapshot>(*now);
        now.reset();
        store.clear();
        auto disk = store.read(table);
        ASSERT_EQ(copy->rowCount(), disk->rowCount()) << c.name;
        for (size_t r = 0; r < disk->rowCount(); ++r) {
            // Record numbers must match as well. Deleted records leave gaps, for example after
            // records 3 and 9 are removed.
            ASSERT_EQ(copy->recordNumber(r), disk->recordNumber(r)) << c.name;
            for (int f = 0; f < 3; ++f)
                ASSERT_EQ(copy->at(r, f), disk->at(r, f)) << c.name << " row " << r;
        }
        EXPECT_EQ(copy->rowsEqualTo(1, Value::text("A")), disk->rowsEqualTo(1, Value::text("A"))) << c.name;
        EXPECT_EQ(copy->rowsEqualTo(2, Value::number(3)), disk->rowsEqualTo(2, Value::number(3))) << c.name;
    }
}

// A write in the middle of a large table names just the records it touched in header
// bytes 16-23, however it was made, and another process reads only those: its contents
// must then equal a full read of the file.
TEST_F(Workstations, AWriteInTheMiddleOfALargeTableCostsOthersOnlyItsRecords)
{
    // Header bytes 16-19 hold the first record number a write touched, and bytes 20-23 hold how
    // many records it spans. In "two rows apart", rows 70000 and 70010 give first 70000 and span
    // 70010 − 70000 + 1 = 11. An append of one row to 120000 rows gives first 120000 and span 1.
    const int rows = 120000; // past the size at which a reader prefers reading it all
    store.write(table, [&](TableWriter &w) {
        for (int i = 0; i < rows; ++i)
            w.append({Value::number(i), Value::text("A"), Value::number(i % 100)});
    });
    struct Case {
        const char *name;
        std::function<void()> write;
        uint32_t first;
        uint32_t span;
    } cases[] = {
        {"UPDATE", [&] { Database().execute("UPDATE \"" + table + "\" SET SUMA=777 WHERE IDDAT=60000"); }, 60000, 1},
        {"DELETE", [&] { Database().execute("DELETE FROM \"" + table + "\" WHERE IDDAT=50001"); }, 50001, 1},
        {"two rows apart",
         [&] { Database().execute("UPDATE \"" + table + "\" SET WHO='B' WHERE IDDAT=70000 OR IDDAT=70010"); }, 70000,
         11},
        {"table mode",
         [&] {
             Table t;
             t.open(table);
             ASSERT_TRUE(t.locate("IDDAT", {Value::number(80000)}));
             t.edit();
             t.setValue("SUMA", Value::number(5));
             t.post();
         },
         80000, 1},
        {"transaction",
         [&] {
             Transaction tx;
             Database().execute("UPDATE \"" + table + "\" SET SUMA=1 WHERE IDDAT=90000");
             tx.commit();
         },
         90000, 1},
        {"append", [&] { Database().execute("INSERT INTO \"" + table + "\" VALUES (999999, 'Z', 1)"); }, rows, 1},
    };
    for (const Case &c : cases) {
        // This is the address of the parent's cached snapshot before the child writes.
        const TableSnapshot *before = store.read(table).get();
        pid_t child = spawn([&] {
            // The child clears its store's cache first, so its write starts from the file.
            store.clear();
            c.write();
            // An ASSERT inside a case lambda, as in "table mode", only leaves that lambda.
            // HasFailure turns any failure into exit code 1, which the parent then checks.
            return ::testing::Test::HasFailure() ? 1 : 0;
        });
        ASSERT_EQ(waitFor(child), 0) << c.name;
        const std::vector<unsigned char> header = kadrela::testing::fileBytes(table);
        // Both header fields are read as little-endian 32-bit values.
        EXPECT_EQ(dbf::getLe32(header.data() + 16), c.first) << c.name;
        EXPECT_EQ(dbf::getLe32(header.data() + 20), c.span) << c.name;
        auto now = store.read(table);
        // The same address means the parent read only the records named in the header and patched
        // its snapshot, instead of reading the whole file again.
        EXPECT_EQ(now.get(), before) << c.name << ": read again in full";
        auto copy = std::make_shared<TableSnapshot>(*now);
        now.reset();
        store.clear();
        auto disk = store.read(table);
        ASSERT_EQ(copy->rowCount(), disk->rowCount()) << c.name;
        for (size_t r = 0; r < disk->rowCount(); ++r) {
            ASSERT_EQ(copy->recordNumber(r), disk->recordNumber(r)) << c.name;
            for (int f = 0; f < 3; ++f)
                ASSERT_EQ(copy->at(r, f), disk->at(r, f)) << c.name << " row " << r;
        }
    }
}
