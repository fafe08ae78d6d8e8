// The index file beside a table: a process that has not read the table answers one
// household's lookup through it, and the answer is always what a full read gives, whoever
// changed the table and however a commit ended.

#include "child_process.h"
#include "dbf_test_support.h"
#include "engine/database.h"
#include "engine/error.h"
#include "engine/maintenance.h"
#include "engine/result_set.h"
#include "engine/storage/table_store.h"
#include "engine/table.h"
#include "engine/transaction.h"
#include "record_mark.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>

using namespace kadrela::engine;
using kadrela::testing::runPython;
using kadrela::testing::spawn;
using kadrela::testing::TempDir;
using kadrela::testing::waitFor;

namespace {

constexpr int kRows = 3000;
constexpr int kHouseholds = 300;

std::string shown(const Value &v)
{
    if (v.isNull())
        return "NULL";
    if (v.isText())
        return std::string(v.textView());
    return std::to_string(v.asNumber());
}

class IndexFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store.create(table, {{"IDDAT", 'N', 10, 0}, {"IDGOS", 'N', 8, 0}, {"TEXT", 'C', 10, 0}, {"SUMA", 'N', 10, 2}});
        // A household's records lie apart, as years of appends leave them.
        store.write(table, [](TableWriter &w) {
            for (int i = 0; i < kRows; ++i)
                w.append({Value::number(i), Value::number(i % kHouseholds + 1), Value::text("r" + std::to_string(i)),
                          Value::number(i * 0.25)});
        });
        addIndex(table, "IDGOS");
        store.clear();
    }
    void TearDown() override
    {
        store.clear();
        ::unsetenv("KADRELA_CRASH_AFTER");
        ::unsetenv("KADRELA_CRASH_IN_INDEX");
    }

    std::string quoted() const { return "\"" + table + "\""; }

    // A write of one statement, $T standing for the table.
    std::function<void()> sql(std::string statement)
    {
        return [this, statement]() mutable { Database().execute(statement.replace(statement.find("$T"), 2, quoted())); };
    }

    // The rows a statement of this process gives for condition, as text.
    std::string rowsWhere(const std::string &condition, const std::vector<Value> &values = {})
    {
        ResultSet rs = Database().query("SELECT IDDAT, TEXT, SUMA FROM " + quoted() + " WHERE " + condition, values);
        std::string out;
        for (rs.first(); !rs.eof(); rs.next())
            out += shown(rs.value(0)) + " " + shown(rs.value(1)) + " " + shown(rs.value(2)) + "\n";
        return out;
    }
    std::string householdRows(int idgos) { return rowsWhere("IDGOS=?", {Value::number(idgos)}); }

    // One household's rows as a statement of a fresh process gives them.
    std::string lookup(int idgos)
    {
        store.clear();
        const std::string out = householdRows(idgos);
        store.clear();
        return out;
    }

    // The same rows picked out of a full read of the file.
    std::string fullRead(int idgos)
    {
        store.clear();
        auto s = store.read(table);
        std::string out;
        for (size_t r = 0; r < s->rowCount(); ++r)
            if (s->at(r, 1) == Value::number(idgos))
                out += shown(s->at(r, 0)) + " " + shown(s->at(r, 2)) + " " + shown(s->at(r, 3)) + "\n";
        s.reset();
        store.clear();
        return out;
    }

    // See setRecordMark: a lookup that still answers has read only its own records.
    void setMark(uint32_t record, char mark) { ASSERT_TRUE(kadrela::testing::setRecordMark(table, record, mark)); }

    // A lookup of these households answered without a full read, equal to a full read.
    void expectAnsweredThroughIndex(const std::vector<int> &households, const std::string &what)
    {
        std::vector<std::string> expected;
        for (int h : households)
            expected.push_back(fullRead(h));
        setMark(2999, 'X'); // household 300's
        EXPECT_THROW(fullRead(300), Error) << what;
        for (size_t i = 0; i < households.size(); ++i)
            EXPECT_EQ(lookup(households[i]), expected[i]) << what << ", household " << households[i];
        setMark(2999, ' ');
    }

    TempDir dir;
    std::string table = (dir / "Datorii.dbf").string();
    TableStore &store = TableStore::instance();
};

} // namespace

TEST_F(IndexFileTest, AFreshProcessReadsOnlyTheHouseholdsRecords)
{
    EXPECT_TRUE(std::filesystem::exists(dir / "Datorii.IDGOS.kix"));
    const std::string seven = fullRead(7);
    EXPECT_EQ(std::count(seven.begin(), seven.end(), '\n'), kRows / kHouseholds);
    expectAnsweredThroughIndex({7, 1, kHouseholds - 1, 12345}, "as written");
    // A statement that needs the whole table still gets all of it.
    setMark(2999, 'X');
    store.clear();
    EXPECT_THROW(Database().query("SELECT COUNT(*) FROM " + quoted() + " WHERE SUMA>1"), Error);
    setMark(2999, ' ');
    store.clear();
    ResultSet rs = Database().query("SELECT COUNT(*) FROM " + quoted() + " WHERE IDGOS=7 OR IDGOS=8");
    rs.first();
    EXPECT_EQ(rs.value(0), Value::number(2 * kRows / kHouseholds));
}

// Every way this program writes keeps the index true for the households it touched, and
// a fresh process still reads through it.
TEST_F(IndexFileTest, OurWritesKeepTheIndexTrue)
{
    struct Case {
        const char *name;
        std::function<void()> write;
    } cases[] = {
        {"UPDATE moves a row to another household", sql("UPDATE $T SET IDGOS=7 WHERE IDDAT=10")},
        {"DELETE", sql("DELETE FROM $T WHERE IDDAT=6")},
        {"INSERT", sql("INSERT INTO $T VALUES (5000, 7, 'nou', 1.5)")},
        {"a change of other fields", sql("UPDATE $T SET SUMA=99 WHERE IDGOS=7")},
        {"transaction",
         [&] {
             Transaction tx;
             Database().execute("UPDATE " + quoted() + " SET IDGOS=7 WHERE IDDAT=20");
             Database().execute("DELETE FROM " + quoted() + " WHERE IDDAT=306");
             Database().execute("INSERT INTO " + quoted() + " VALUES (5001, 11, 'tx', 2)");
             tx.commit();
         }},
        {"table mode",
         [&] {
             Table t;
             t.open(table);
             ASSERT_TRUE(t.locate("IDDAT", {Value::number(26)}));
             t.edit();
             t.setValue("IDGOS", Value::number(11));
             t.post();
         }},
        {"more changes than the file takes appended", sql("UPDATE $T SET IDGOS=IDGOS+1000 WHERE IDDAT<2500")},
        {"a blank key", sql("UPDATE $T SET IDGOS=NULL WHERE IDDAT=2506")},
    };
    for (const Case &c : cases) {
        pid_t child = spawn([&] {
            c.write();
            return ::testing::Test::HasFailure() ? 1 : 0;
        });
        ASSERT_EQ(waitFor(child), 0) << c.name;
        expectAnsweredThroughIndex({7, 11, 1007, 1011}, c.name);
    }
}

// A process that visits a part of the town (one locality's households) keeps reading only
// their records, however many statements it runs; once it has read a quarter of the table
// it reads the table whole.
TEST_F(IndexFileTest, APartOfTheTownIsReadThroughTheIndexTheWholeTownWhole)
{
    std::vector<std::string> expected;
    for (int h = 1; h <= kHouseholds / 4 + 10; ++h)
        expected.push_back(fullRead(h));
    setMark(2999, 'X'); // household 300's: a full read fails
    pid_t child = spawn([&] {
        // A fifth of the households, many more statements than the first few.
        for (int h = 1; h <= kHouseholds / 5; ++h)
            if (householdRows(h) != expected[static_cast<size_t>(h - 1)])
                return 1;
        // Past a quarter of the records the table is read whole, and the full read meets
        // the damaged record.
        try {
            for (int h = kHouseholds / 5 + 1; h <= kHouseholds / 4 + 10; ++h)
                householdRows(h);
        } catch (const Error &) {
            return 0;
        }
        return 2;
    });
    EXPECT_EQ(waitFor(child), 0);
    setMark(2999, ' ');
}

// While a KeyedReads lives, a visit of nearly every household still reads key by key (it
// never meets the damaged record of the one household it leaves out); once it has ended,
// the next statement reads the table whole as before.
TEST_F(IndexFileTest, AKeyedVisitReadsKeyByKeyPastAQuarterOfTheTable)
{
    std::vector<std::string> expected(kHouseholds + 1);
    {
        auto s = store.read(table);
        for (size_t r = 0; r < s->rowCount(); ++r)
            expected[static_cast<size_t>(s->at(r, 1).asNumber())] +=
                shown(s->at(r, 0)) + " " + shown(s->at(r, 2)) + " " + shown(s->at(r, 3)) + "\n";
    }
    store.clear();
    setMark(2999, 'X'); // household 300's: a full read fails
    pid_t child = spawn([&] {
        try {
            const KeyedReads keyed;
            for (int h = 1; h < kHouseholds; ++h)
                if (householdRows(h) != expected[static_cast<size_t>(h)])
                    return 1;
        } catch (const Error &) {
            return 2;
        }
        try {
            householdRows(1);
        } catch (const Error &) {
            return 0;
        }
        return 3;
    });
    EXPECT_EQ(waitFor(child), 0);
    setMark(2999, ' ');
}

// A fresh process writes one household's rows reading only that household's records: a
// record of another household that a full read would refuse does not stop the write, and
// afterwards every lookup gives what a full read gives.
TEST_F(IndexFileTest, AFreshProcessWritesThroughTheIndexWithoutReadingTheTable)
{
    struct Case {
        const char *name;
        std::function<void()> write;
        std::vector<int> households; // whose rows changed
    } cases[] = {
        {"UPDATE of one household's row", sql("UPDATE $T SET SUMA=77, TEXT='x' WHERE IDGOS=7 AND IDDAT=306"), {7}},
        {"UPDATE moving a row to another household", sql("UPDATE $T SET IDGOS=12 WHERE IDGOS=7 AND IDDAT=606"), {7, 12}},
        {"DELETE of one household's row", sql("DELETE FROM $T WHERE IDGOS=8 AND IDDAT=7"), {8}},
        {"INSERT", sql("INSERT INTO $T VALUES (5000, 9, 'nou', 1.5)"), {9}},
        {"UPDATE whose first equality is on a field without an index file",
         sql("UPDATE $T SET SUMA=66 WHERE IDDAT=906 AND IDGOS=7"), {7}},
        {"DELETE whose first equality is on a field without an index file",
         sql("DELETE FROM $T WHERE TEXT='r1207' AND IDGOS=8"), {8}},
        {"transaction over reads, updates, deletes and inserts",
         [&] {
             Transaction tx({table});
             Database db;
             ResultSet before = db.query("SELECT SUM(SUMA) FROM " + quoted() + " WHERE IDGOS=10");
             before.first();
             db.execute("UPDATE " + quoted() + " SET SUMA=? WHERE IDGOS=10 AND IDDAT=9", {before.value(0)});
             db.execute("UPDATE " + quoted() + " SET IDGOS=11 WHERE IDGOS=10 AND IDDAT=309");
             db.execute("DELETE FROM " + quoted() + " WHERE IDGOS=11 AND IDDAT=10");
             db.execute("INSERT INTO " + quoted() + " VALUES (5001, 11, 'tx', 2)");
             // The transaction's reads see its own changes, also of a household read first now.
             ResultSet moved = db.query("SELECT COUNT(*) FROM " + quoted() + " WHERE IDGOS=11");
             moved.first();
             if (moved.value(0) != Value::number(kRows / kHouseholds + 1))
                 throw Error("the transaction does not see its own changes: " + shown(moved.value(0)));
             ResultSet gone = db.query("SELECT COUNT(*) FROM " + quoted() + " WHERE IDGOS=10");
             gone.first();
             if (gone.value(0) != Value::number(kRows / kHouseholds - 1))
                 throw Error("the transaction still sees a row it moved: " + shown(gone.value(0)));
             tx.commit();
         },
         {10, 11}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> before;
        for (int h : c.households)
            before.push_back(fullRead(h));
        setMark(2999, 'X'); // household 300's: a full read now fails
        pid_t child = spawn([&] {
            try {
                c.write();
            } catch (const std::exception &e) {
                std::fprintf(stderr, "%s: %s\n", c.name, e.what());
                return 1;
            }
            return 0;
        });
        ASSERT_EQ(waitFor(child), 0) << c.name;
        setMark(2999, ' ');
        for (size_t i = 0; i < c.households.size(); ++i)
            EXPECT_NE(fullRead(c.households[i]), before[i]) << c.name << ", household " << c.households[i];
        expectAnsweredThroughIndex({7, 8, 9, 10, 11, 12, 13}, c.name);
        // Another process of ours sees the write by the range it touched.
        EXPECT_EQ(lookup(300), fullRead(300)) << c.name;
    }
}

// A condition whose equalities name a field without an index file before the indexed one
// is answered through the index file all the same (a full read meets a damaged record),
// the other terms checked on the key's rows: the rows a full read gives.
TEST_F(IndexFileTest, TheIndexedEqualityIsLookedUpWhereverItStands)
{
    const char *const conditions[] = {
        "TEXT='r307' AND IDGOS=8",
        "SUMA=1.75 AND IDGOS=8",
        "IDDAT>100 AND TEXT='r307' AND IDGOS=8",
        "TEXT='r307' AND IDGOS=8 AND IDDAT=307",
        "TEXT='r307' AND IDGOS=9", // no row
        "IDGOS=8 AND TEXT='r7'",
    };
    for (const char *condition : conditions) {
        store.clear();
        store.read(table); // the whole table cached
        const std::string whole = rowsWhere(condition);
        store.clear();
        setMark(2999, 'X'); // household 300's: a full read fails
        EXPECT_EQ(rowsWhere(condition), whole) << condition;
        setMark(2999, ' ');
    }
}

// A data folder copied with its times kept (`cp -a`, a backup restored) keeps its index:
// the copy's fresh process reads through it, and a change made in the copy by another
// program is still caught.
TEST_F(IndexFileTest, ACopiedFolderKeepsItsIndex)
{
    const std::string seven = fullRead(7);
    TempDir copies;
    const std::filesystem::path copy = copies / "copy";
    const std::string command = "cp -a '" + dir.path().string() + "' '" + copy.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    table = (copy / "Datorii.dbf").string();
    expectAnsweredThroughIndex({7, 12}, "the copy");
    EXPECT_EQ(lookup(7), seven);

    int rc = 0;
    const std::string out = runPython(copy, "import dbf\nt = dbf.Table(r'" + table
                                                 + "')\nt.open(dbf.READ_WRITE)\nfor r in t:\n    if r.iddat == 11:\n"
                                                   "        dbf.write(r, idgos=7)\nt.close()\n",
                                      &rc);
    ASSERT_EQ(rc, 0) << out;
    ASSERT_TRUE(kadrela::testing::settleModificationTime(table));
    const std::string moved = fullRead(7);
    EXPECT_NE(moved, seven);
    EXPECT_EQ(lookup(7), moved);
    expectAnsweredThroughIndex({7, 12}, "the copy after another program's change");
}

// Keeping an index whose file matches the table reads no record (start-up asks for its
// indexes every day); one another program made stale is written anew from the table.
TEST_F(IndexFileTest, KeepingAMatchingIndexReadsNoRecord)
{
    setMark(2999, 'X'); // a full read fails from here, the index still matches
    store.clear();
    EXPECT_NO_THROW(addIndex(table, "IDGOS"));
    store.clear();
    setMark(2999, ' ');

    int rc = 0;
    const std::string out = runPython(dir.path(), "import dbf\nt = dbf.Table(r'" + table
                                                      + "')\nt.open(dbf.READ_WRITE)\nfor r in t:\n    if r.iddat == 11:\n"
                                                        "        dbf.write(r, idgos=7)\nt.close()\n",
                                      &rc);
    ASSERT_EQ(rc, 0) << out;
    addIndex(table, "IDGOS");
    store.clear();
    const std::string seven = fullRead(7);
    EXPECT_NE(seven.find("\n11.000000 r11 "), std::string::npos) << seven;
    EXPECT_EQ(lookup(7), seven);
    expectAnsweredThroughIndex({7, 12}, "kept anew after another program's change");
}

// Another program changes the table behind the index: the next lookup is answered as a
// full read answers it, and the index is written anew so that the one after reads through
// it again.
TEST_F(IndexFileTest, AnotherProgramsChangeIsNeverBelieved)
{
    const std::string open = "import dbf\nt = dbf.Table(r'" + table + "')\nt.open(dbf.READ_WRITE)\n";
    const struct {
        const char *name;
        std::string program;
    } cases[] = {
        {"a row appended", open + "t.append((9000, 7, 'py', 3.5))\nt.close()\n"},
        {"a key changed in place",
         open + "for r in t:\n    if r.iddat == 11:\n        dbf.write(r, idgos=7)\nt.close()\n"},
        {"a row deleted", open + "for r in t:\n    if r.iddat == 306:\n        dbf.delete(r)\nt.close()\n"},
    };
    for (const auto &c : cases) {
        // Our reader has the index's changes cached from before.
        EXPECT_EQ(lookup(7), fullRead(7)) << c.name;
        int rc = 0;
        const std::string out = runPython(dir.path(), c.program, &rc);
        ASSERT_EQ(rc, 0) << c.name << ": " << out;
        ASSERT_TRUE(kadrela::testing::settleModificationTime(table));
        EXPECT_EQ(lookup(7), fullRead(7)) << c.name;
        EXPECT_EQ(lookup(12), fullRead(12)) << c.name;
        expectAnsweredThroughIndex({7, 12}, c.name);
        // And a fresh process's write by the key right after another program's change.
        const std::string again = runPython(dir.path(), c.program, &rc);
        ASSERT_EQ(rc, 0) << c.name << ": " << again;
        pid_t child = spawn([&] {
            Database().execute("UPDATE " + quoted() + " SET SUMA=SUMA+1 WHERE IDGOS=7");
            return 0;
        });
        ASSERT_EQ(waitFor(child), 0) << c.name;
        expectAnsweredThroughIndex({7, 12}, c.name + std::string(", then our write"));
    }
    // An index file that is not one is passed by as well.
    kadrela::testing::writeBytes(dir / "Datorii.IDGOS.kix", std::vector<unsigned char>(300, 'x'));
    EXPECT_EQ(lookup(7), fullRead(7));
}

// A change that leaves the table's size, header and modification time as they were: on a
// file system whose clock has a coarse grain (a tick of a few milliseconds; seconds on some
// network shares) a second write within the same tick leaves the time alone. Here the time
// is put back by hand to stand for that clock. A table changed so is never answered from
// an index that had matched it before.
TEST_F(IndexFileTest, AChangeWithinTheClocksGrainIsNeverBelieved)
{
    struct stat before {};
    ASSERT_EQ(::stat(table.c_str(), &before), 0);
    const auto putTimeBack = [&] {
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, table.c_str(), times, 0), 0);
    };

    // Our own write fails part-way: record 11 (household 12's) is rewritten with household
    // 7 in place, then the append of the same statement finds the file may not grow. The
    // statement fails and the table keeps its header and size.
    pid_t child = spawn([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {static_cast<rlim_t>(before.st_size), static_cast<rlim_t>(before.st_size)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            store.write(table, [](TableWriter &w) {
                w.update(11, {Value::number(11), Value::number(7), Value::text("r11"), Value::number(2.75)});
                w.append({Value::number(9000), Value::number(7), Value::text("nou"), Value::number(1)});
            });
        } catch (const Error &) {
            return 1;
        }
        return 0;
    });
    ASSERT_EQ(waitFor(child), 1);
    putTimeBack();
    ASSERT_EQ(std::filesystem::file_size(table), static_cast<uintmax_t>(before.st_size));
    const std::string seven = fullRead(7);
    ASSERT_NE(seven.find("\n11.000000 r11 "), std::string::npos) << seven;
    EXPECT_EQ(lookup(7), seven);
    EXPECT_EQ(lookup(12), fullRead(12));

    // Another program writes twice within one tick of the clock, and a reader of ours wrote
    // the index anew between the two: the tick is stood for by a modification time ahead
    // of the clock, as a share whose server's clock runs ahead gives.
    const auto program = [&](int record, const std::string &time) {
        return "import dbf, os\np = r'" + table + "'\nbefore = os.stat(p).st_mtime_ns\n"
               "t = dbf.Table(p)\nt.open(dbf.READ_WRITE)\nfor r in t:\n    if r.iddat == " + std::to_string(record)
               + ":\n        dbf.write(r, idgos=7)\nt.close()\nafter = os.stat(p).st_mtime_ns\n"
                 "os.utime(p, ns=(after, " + time + "))\n";
    };
    int rc = 0;
    std::string out = runPython(dir.path(), program(12, "after + 600 * 10**9"), &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(lookup(7), fullRead(7)); // the index is found stale here
    out = runPython(dir.path(), program(13, "before"), &rc);
    ASSERT_EQ(rc, 0) << out;
    const std::string both = fullRead(7);
    ASSERT_NE(both.find("\n13.000000 r13 "), std::string::npos) << both;
    EXPECT_EQ(lookup(7), both);

    // Once the table's last change lies well behind the clock, the index is written anew
    // and answers again.
    ASSERT_TRUE(kadrela::testing::settleModificationTime(table));
    EXPECT_EQ(lookup(7), both);
    expectAnsweredThroughIndex({7, 12, 13}, "the table's change behind the clock");
}

// Another program writes between a statement's opening of the table through the index and
// its lookup: the lookup finds the index stale and answers from the table read whole.
TEST_F(IndexFileTest, AWriteBetweenOpeningAndLookupIsAnsweredByTheWholeTable)
{
    store.clear();
    std::shared_ptr<const TableSnapshot> opened = store.readForLookups(table);
    int rc = 0;
    const std::string out = runPython(
        dir.path(), "import dbf\nt = dbf.Table(r'" + table + "')\nt.open(dbf.READ_WRITE)\nt.append((9000, 7, 'py', 3.5))\nt.close()\n",
        &rc);
    ASSERT_EQ(rc, 0) << out;
    const std::vector<uint32_t> &rows = opened->rowsEqualTo(opened->fieldIndex("IDGOS"), Value::number(7));
    std::string found;
    for (uint32_t row : rows)
        found += shown(opened->at(row, 0)) + " " + shown(opened->at(row, 2)) + " " + shown(opened->at(row, 3)) + "\n";
    opened.reset();
    EXPECT_EQ(found, fullRead(7));
    EXPECT_EQ(std::count(found.begin(), found.end(), '\n'), kRows / kHouseholds + 1);
}

// A commit killed at any of its steps, or at any step of keeping the index after it: the
// next process finds the table and the index agreeing, before or after the commit.
TEST_F(IndexFileTest, AKilledCommitLeavesIndexAndTableAgreeing)
{
    const std::string before7 = fullRead(7);
    const struct {
        const char *killPoints;
        bool readFirst; // the whole table read before; else only the households' records
    } runs[] = {
        {"KADRELA_CRASH_AFTER", true},
        {"KADRELA_CRASH_IN_INDEX", true},
        {"KADRELA_CRASH_AFTER", false},
        {"KADRELA_CRASH_IN_INDEX", false},
    };
    for (const auto &[killPoints, readFirst] : runs) {
        bool completed = false;
        for (int step = 1; step < 60 && !completed; ++step) {
            SCOPED_TRACE(std::string(killPoints) + " at step " + std::to_string(step)
                         + (readFirst ? ", table read first" : ", records read through the index"));
            const auto original = kadrela::testing::fileBytes(table);
            pid_t child = spawn([&] {
                // A process that has read the table appends its changes to the index file
                // from its cached contents; a fresh one from the records it read.
                if (readFirst)
                    store.read(table);
                ::setenv(killPoints, std::to_string(step).c_str(), 1);
                Transaction tx;
                Database().execute("UPDATE " + quoted() + " SET IDGOS=7 WHERE IDGOS=11 AND IDDAT=10");
                Database().execute("UPDATE " + quoted() + " SET IDGOS=7 WHERE IDGOS=201 AND IDDAT=2000");
                Database().execute("DELETE FROM " + quoted() + " WHERE IDGOS=7 AND IDDAT=306");
                Database().execute("INSERT INTO " + quoted() + " VALUES (5000, 7, 'nou', 1)");
                tx.commit();
                return 0;
            });
            const int rc = waitFor(child);
            ASSERT_TRUE(rc == 86 || rc == 0) << rc;
            completed = rc == 0;
            for (int h : {7, 11, 201})
                EXPECT_EQ(lookup(h), fullRead(h)) << "household " << h;
            const std::string now7 = fullRead(7);
            EXPECT_TRUE(now7 == before7 || std::count(now7.begin(), now7.end(), '\n') == 10 + 2 - 1 + 1) << now7;
            if (completed)
                expectAnsweredThroughIndex({7, 11, 201}, "after the commit");
            // Back to the start, the index written anew for the table written back.
            kadrela::testing::writeBytes(table, original);
            store.clear();
            addIndex(table, "IDGOS");
            store.clear();
        }
        EXPECT_TRUE(completed);
    }
}

namespace {

// A register of households with an index of the locality (a text) beside that of IDGOS.
class LocalityIndexTest : public ::testing::Test {
protected:
    static constexpr int kHouseholdsHere = 400;
    static inline const std::vector<std::string> kLocalities = {"Dealu Mare", "DEALU MARE", "Valea", "Ungureni",
                                                                "S\xc3\xa2nmartin", ""};

    void SetUp() override
    {
        store.create(table, {{"IDGOS", 'N', 8, 0}, {"SATUL", 'C', 20, 0}, {"NUME", 'C', 30, 0}});
        store.write(table, [](TableWriter &w) {
            for (int i = 1; i <= kHouseholdsHere; ++i)
                w.append({Value::number(i), Value::text(kLocalities[static_cast<size_t>(i) % kLocalities.size()]),
                          Value::text("Nume " + std::to_string(i))});
        });
        addIndex(table, "IDGOS");
        addIndex(table, "SATUL");
        store.clear();
    }
    void TearDown() override { store.clear(); }

    std::string quoted() const { return "\"" + table + "\""; }

    // The households of a locality and of one IDGOS, asked one after the other in one
    // process; with whole, the table read whole first.
    std::string answer(const std::string &locality, int idgos, bool whole)
    {
        store.clear();
        if (whole)
            store.read(table);
        Database db;
        std::string out;
        ResultSet rs = db.query("SELECT IDGOS, NUME FROM " + quoted() + " WHERE SATUL=? ORDER BY IDGOS",
                                {Value::text(locality)});
        for (rs.first(); !rs.eof(); rs.next())
            out += shown(rs.value(0)) + " " + shown(rs.value(1)) + "\n";
        ResultSet one = db.query("SELECT SATUL FROM " + quoted() + " WHERE IDGOS=?", {Value::number(idgos)});
        for (one.first(); !one.eof(); one.next())
            out += "[" + shown(one.value(0)) + "]\n";
        ResultSet again = db.query("SELECT COUNT(*) FROM " + quoted() + " WHERE SATUL=?", {Value::text(locality)});
        again.first();
        out += shown(again.value(0)) + "\n";
        store.clear();
        return out;
    }

    // See setRecordMark: a full read then fails.
    void setMark(uint32_t record, char mark) { ASSERT_TRUE(kadrela::testing::setRecordMark(table, record, mark)); }

    // Every locality asked as the full read answers it, and without reading a record of
    // Ungureni (household 3's, damaged meanwhile) for the others.
    void expectLocalitiesThroughIndex(const std::string &what)
    {
        const std::vector<std::pair<std::string, int>> asked = {
            {"Dealu Mare", 6}, {"DEALU MARE", 1}, {"Dealu Mare   ", 7}, {"dealu mare", 2},
            {"S\xc3\xa2nmartin", 4}, {"", 5}, {"Nicaieri", 99999}, {"Valea", 8}};
        std::vector<std::string> expected;
        for (const auto &[locality, idgos] : asked)
            expected.push_back(answer(locality, idgos, true));
        EXPECT_EQ(answer("Ungureni", 3, false), answer("Ungureni", 3, true)) << what;
        setMark(2, 'X'); // household 3, of Ungureni
        for (size_t i = 0; i < asked.size(); ++i)
            EXPECT_EQ(answer(asked[i].first, asked[i].second, false), expected[i])
                << what << ", locality '" << asked[i].first << "'";
        setMark(2, ' ');
    }

    TempDir dir;
    std::string table = (dir / "Gospodar.dbf").string();
    TableStore &store = TableStore::instance();
};

} // namespace

// One locality's households are read through the locality's index file, texts compared as
// the table's equality compares them (case kept, trailing blanks not), and every write of
// ours or of another program leaves the answers those of a full read.
TEST_F(LocalityIndexTest, OneLocalityIsReadThroughItsIndex)
{
    EXPECT_TRUE(std::filesystem::exists(dir / "Gospodar.SATUL.kix"));
    EXPECT_TRUE(std::filesystem::exists(dir / "Gospodar.IDGOS.kix"));
    expectLocalitiesThroughIndex("as written");

    const std::string open = "import dbf\nt = dbf.Table(r'" + table + "')\nt.open(dbf.READ_WRITE)\n";
    struct Case {
        const char *name;
        std::function<void()> write; // in a fresh process of ours; none: python's below
        std::string python;
    };
    const auto sql = [this](std::string statement) {
        return [this, statement]() mutable {
            Database().execute(statement.replace(statement.find("$T"), 2, quoted()));
        };
    };
    const Case cases[] = {
        {"a household moved to another locality", sql("UPDATE $T SET SATUL='Valea' WHERE IDGOS=6"), {}},
        {"a household added", sql("INSERT INTO $T VALUES (5000, 'Dealu Mare', 'Nou')"), {}},
        {"a household removed", sql("DELETE FROM $T WHERE IDGOS=12"), {}},
        {"a locality renamed", sql("UPDATE $T SET SATUL='Dealu Mare' WHERE SATUL='Valea'"), {}},
        {"a locality blanked", sql("UPDATE $T SET SATUL='' WHERE IDGOS=10"), {}},
        {"a transaction",
         [this] {
             Transaction tx;
             Database().execute("UPDATE " + quoted() + " SET SATUL='Valea' WHERE SATUL='DEALU MARE'");
             Database().execute("INSERT INTO " + quoted() + " VALUES (5001, 'Valea', 'Tx')");
             tx.commit();
         },
         {}},
        {"another program moves a household", {},
         open + "for r in t:\n    if r.idgos == 8:\n        dbf.write(r, satul='Dealu Mare')\nt.close()\n"},
        {"another program adds one", {}, open + "t.append((6000, 'Valea', 'Py'))\nt.close()\n"},
    };
    for (const Case &c : cases) {
        if (c.write) {
            pid_t child = spawn([&] {
                c.write();
                return ::testing::Test::HasFailure() ? 1 : 0;
            });
            ASSERT_EQ(waitFor(child), 0) << c.name;
        } else {
            int rc = 0;
            const std::string out = runPython(dir.path(), c.python, &rc);
            ASSERT_EQ(rc, 0) << c.name << ": " << out;
            ASSERT_TRUE(kadrela::testing::settleModificationTime(table));
            // The first look after another program's write reads the table whole.
            EXPECT_EQ(answer("Dealu Mare", 8, false), answer("Dealu Mare", 8, true)) << c.name;
        }
        expectLocalitiesThroughIndex(c.name);
    }
}
