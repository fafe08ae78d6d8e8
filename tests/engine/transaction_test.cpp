// Transactions: several statements over several tables as one change, seen whole or not
// at all by this process and by others, and undone after a process dies in its commit.

#include "child_process.h"
#include "dbf_test_support.h"
#include "engine/database.h"
#include "engine/dbf/byte_order.h"
#include "engine/error.h"
#include "engine/sql/expression.h"
#include "engine/storage/rollback_journal.h"
#include "engine/storage/table_store.h"
#include "engine/transaction.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

using namespace kadrela::engine;
using kadrela::testing::fileBytes;
using kadrela::testing::runPython;
using kadrela::testing::spawn;
using kadrela::testing::TempDir;
using kadrela::testing::waitFor;

namespace {

std::string q(const std::string &path)
{
    return "\"" + path + "\"";
}

// Three tables shaped like a collection: balances, their snapshots, receipts.
class Transactions : public ::testing::Test {
public:
    void SetUp() override
    {
        store.setLockTimeout(10000);
        db.execute("CREATE TABLE " + q(datorii) + " (IDDAT DECIMAL(10,0), REST DECIMAL(12,2))");
        db.execute("CREATE TABLE " + q(undo) + " (IDDAT DECIMAL(10,0), REST DECIMAL(12,2))");
        db.execute("CREATE TABLE " + q(chitante) + " (NRCHIT DECIMAL(10,0), SUMA DECIMAL(12,2))");
        for (int i = 1; i <= 20; ++i)
            db.execute("INSERT INTO " + q(datorii) + " VALUES (" + std::to_string(i) + ", 100)");
        db.execute("INSERT INTO " + q(chitante) + " VALUES (1, 5)");
        db.execute("INSERT INTO " + q(chitante) + " VALUES (2, 7)");
    }
    void TearDown() override
    {
        store.clear();
        ::unsetenv("KADRELA_CRASH_AFTER");
    }

    // The collection: 5 balances paid, their snapshots, one receipt, an old receipt gone.
    void collect()
    {
        db.execute("INSERT INTO " + q(undo) + " SELECT IDDAT, REST FROM " + q(datorii) + " WHERE IDDAT<=5");
        db.execute("UPDATE " + q(datorii) + " SET REST=REST-10 WHERE IDDAT<=5");
        db.execute("INSERT INTO " + q(chitante) + " VALUES (3, 50)");
        db.execute("DELETE FROM " + q(chitante) + " WHERE NRCHIT=1");
    }

    std::string state() { return stateIn(dir.path()); }

    // The sums of the three tables as seen through folder (another path to them).
    std::string stateIn(const std::filesystem::path &folder)
    {
        std::string s;
        auto sum = [&](const std::string &sql) {
            ResultSet rs = db.query(sql);
            rs.first();
            return sql::displayText(rs.value(0));
        };
        auto in = [&](const std::string &table) { return q((folder / std::filesystem::path(table).filename()).string()); };
        s += sum("SELECT SUM(REST) FROM " + in(datorii));
        s += "/" + sum("SELECT COUNT(*) FROM " + in(undo));
        s += "/" + sum("SELECT COUNT(*) FROM " + in(chitante)) + "/" + sum("SELECT SUM(SUMA) FROM " + in(chitante));
        return s;
    }

    // A commit killed after writing its tables, before it cleared their flags: its journal
    // entry is whole, so the next process finishes it.
    void killInCommit()
    {
        pid_t child = spawn([&] {
            ::setenv("KADRELA_CRASH_AFTER", "20", 1);
            Transaction tx;
            collect();
            tx.commit();
            return 0;
        });
        ASSERT_EQ(waitFor(child), 86);
        store.clear();
    }

    using Bytes = std::vector<unsigned char>;
    std::vector<Bytes> tableBytes() { return {fileBytes(datorii), fileBytes(undo), fileBytes(chitante)}; }
    void restore(const std::vector<Bytes> &bytes)
    {
        for (const auto &[path, b] : {std::pair{datorii, bytes[0]}, {undo, bytes[1]}, {chitante, bytes[2]}})
            kadrela::testing::writeBytes(path, b);
        store.clear();
    }

    // Runs `child` in a process of its own for step 1, 2, ... (it sets KADRELA_CRASH_AFTER to
    // the step for the commit to be killed at) until one run completes; after each run `look`
    // checks what the next process finds, and the tables go back to their bytes before the
    // first run. Returns the step at which the commit completed (0: never).
    int killAtEveryStep(const std::function<void(int step)> &child, const std::function<void()> &look)
    {
        const auto original = tableBytes();
        int completedAt = 0;
        for (int step = 1; step < 100 && !completedAt; ++step) {
            SCOPED_TRACE("killed at step " + std::to_string(step));
            const int rc = waitFor(spawn([&] {
                child(step);
                return 0;
            }));
            EXPECT_TRUE(rc == 86 || rc == 0) << rc;
            if (rc != 86 && rc != 0)
                break;
            if (rc == 0)
                completedAt = step;
            store.clear();
            look();
            for (const auto &[path, bytes] : {std::pair{datorii, original[0]}, {undo, original[1]}, {chitante, original[2]}})
                kadrela::testing::writeBytes(path, bytes);
            store.clear();
        }
        return completedAt;
    }

    // The collection whole or not at all: untouched to the byte, or all of it, and Debian's
    // dbfread reading the same.
    void expectAllOrNothing(const std::vector<Bytes> &original)
    {
        const std::string seen = state();
        if (seen == before)
            EXPECT_EQ(tableBytes(), original);
        else
            EXPECT_EQ(seen, after);
        EXPECT_EQ(dbfread(), seen == before ? "20 2000.0\n0 0\n2 12.0\n" : "20 1950.0\n5 500.0\n2 57.0\n");
    }

    // Every table as Debian's dbfread reads it: live records and the sum of the amounts.
    std::string dbfread()
    {
        std::string program = "import dbfread\n";
        for (const auto &[t, f] : {std::pair{datorii, "REST"}, {undo, "REST"}, {chitante, "SUMA"}})
            program += "r=list(dbfread.DBF('" + t + "'))\nprint(len(r), sum(x['" + f + "'] for x in r))\n";
        return runPython(dir.path(), program);
    }

    bool journalsLeft()
    {
        for (const auto &de : std::filesystem::directory_iterator(dir.path()))
            if (de.path().filename().string().find("journal") != std::string::npos)
                return true;
        return false;
    }

    TempDir dir;
    std::string datorii = (dir / "Datorii.dbf").string();
    std::string undo = (dir / "Undo.dbf").string();
    std::string chitante = (dir / "Chitante.dbf").string();
    TableStore &store = TableStore::instance();
    Database db;
    const std::string before = "2000/0/2/12";
    const std::string after = "1950/5/2/57";
};

} // namespace

TEST_F(Transactions, CommitWritesEverythingAndStatementsSeeTheirOwnWrites)
{
    ASSERT_EQ(state(), before);
    {
        Transaction tx;
        collect();
        EXPECT_EQ(state(), after); // this thread's statements see the transaction's writes
        // Nothing on disk before the commit (read by another program: closing a descriptor
        // of our own would drop this process's locks).
        EXPECT_EQ(dbfread(), "20 2000.0\n0 0\n2 12.0\n");
        // Another process waits for the tables and gives up with the table's name.
        pid_t reader = spawn([&] {
            TableStore::instance().setLockTimeout(200);
            try {
                Database().query("SELECT COUNT(*) FROM " + q(datorii));
            } catch (const Error &e) {
                return std::string(e.what()).find("Table is busy: " + datorii) != std::string::npos ? 0 : 3;
            }
            return 4;
        });
        EXPECT_EQ(waitFor(reader), 0);
        tx.commit();
    }
    EXPECT_EQ(state(), after);
    // The process keeps its journal file for its next commit, inactive: another process
    // finds nothing to undo in it, and it goes with the store.
    ASSERT_TRUE(journalsLeft());
    EXPECT_EQ(waitFor(spawn([&] {
                  std::vector<KeptJournal> kept;
                  return recoverInterruptedTransactions(dir.path(), kept) == 0 && kept.empty() ? 0 : 1;
              })),
              0);
    store.clear();
    EXPECT_FALSE(journalsLeft());
    EXPECT_EQ(state(), after);
    EXPECT_EQ(dbfread(), "20 1950.0\n5 500.0\n2 57.0\n");
    // Another process of ours sees the whole of it.
    pid_t other = spawn([&] { return state() == after ? 0 : 1; });
    EXPECT_EQ(waitFor(other), 0);
}

TEST_F(Transactions, RollbackFailureAndDestructorLeaveTheFilesAsTheyWere)
{
    const auto files = [&] { return std::vector{fileBytes(datorii), fileBytes(undo), fileBytes(chitante)}; };
    const auto original = files();
    struct Case {
        const char *name;
        std::function<void(Transactions &)> run;
    } cases[] = {
        {"rollback", [](Transactions &t) {
             Transaction tx;
             t.collect();
             tx.rollback();
         }},
        {"destructor", [](Transactions &t) {
             Transaction tx;
             t.collect();
         }},
        {"failing statement", [](Transactions &t) {
             Transaction tx;
             t.collect();
             // A value too wide for its field: the statement fails and takes the rest along.
             EXPECT_THROW(t.db.execute("INSERT INTO " + q(t.chitante) + " VALUES (4, 12345678901234)"), Error);
             EXPECT_EQ(t.state(), t.before);
             try {
                 tx.commit();
                 ADD_FAILURE() << "commit after a failed statement";
             } catch (const Error &e) {
                 EXPECT_NE(std::string(e.what()).find("rolled back"), std::string::npos) << e.what();
             }
         }},
        {"inner transaction rolled back", [](Transactions &t) {
             Transaction outer;
             t.collect();
             {
                 Transaction inner;
                 t.db.execute("DELETE FROM " + q(t.datorii));
             }
             EXPECT_THROW(outer.commit(), Error);
         }},
        {"SQL ROLLBACK", [](Transactions &t) {
             t.db.execute("BEGIN TRANSACTION");
             t.collect();
             t.db.execute("ROLLBACK");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.run(*this);
        EXPECT_FALSE(Transaction::inProgress());
        EXPECT_EQ(state(), before);
        EXPECT_EQ(files(), original);
        // The tables are free again: another process writes at once.
        pid_t writer = spawn([&] {
            TableStore::instance().setLockTimeout(100);
            Database().execute("UPDATE " + q(datorii) + " SET REST=REST WHERE IDDAT=1");
            return 0;
        });
        EXPECT_EQ(waitFor(writer), 0);
    }
}

TEST_F(Transactions, SqlStatementsAndTheirErrors)
{
    db.execute("BEGIN TRANSACTION");
    collect();
    EXPECT_THROW(db.execute("BEGIN TRANSACTION"), Error); // and that failure ends it
    EXPECT_EQ(state(), before);
    EXPECT_THROW(db.execute("COMMIT"), Error);
    EXPECT_THROW(db.execute("ROLLBACK"), Error);

    db.execute("BEGIN");
    collect();
    EXPECT_THROW(db.execute("CREATE TABLE " + q((dir / "X.dbf").string()) + " (A CHAR(1))"), Error);
    EXPECT_FALSE(std::filesystem::exists(dir / "X.dbf"));
    EXPECT_EQ(state(), before);

    db.execute("BEGIN TRANSACTION;");
    collect();
    db.execute("COMMIT;");
    EXPECT_EQ(state(), after);
}

TEST_F(Transactions, TablesNamedUpFrontNeverDeadlockAndACycleEndsInAnError)
{
    // Two processes write the same two tables in opposite orders. Returns the number of
    // transactions that failed as busy, 99 for any other failure. Named up front, a wait
    // lasts only as long as the other's transaction, so neither fails however slow the
    // machine is. Taken as written, the forward one gives up a cycle after 200 ms and the
    // backward one waits a minute for the other to give up: one side of every cycle fails
    // and the other goes on.
    auto worker = [&](bool forward, bool upFront) {
        return spawn([=, this] {
            TableStore::instance().setLockTimeout(upFront || !forward ? 60000 : 200);
            Database d;
            int failed = 0;
            for (int i = 0; i < 10; ++i) {
                const std::string first = forward ? datorii : chitante;
                const std::string second = forward ? chitante : datorii;
                const std::string setFirst = forward ? "REST=REST+1 WHERE IDDAT=1" : "SUMA=SUMA+1 WHERE NRCHIT=2";
                const std::string setSecond = forward ? "SUMA=SUMA+1 WHERE NRCHIT=2" : "REST=REST+1 WHERE IDDAT=1";
                try {
                    auto tx = upFront ? std::make_unique<Transaction>(std::vector{first, second})
                                      : std::make_unique<Transaction>();
                    d.execute("UPDATE " + q(first) + " SET " + setFirst);
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    d.execute("UPDATE " + q(second) + " SET " + setSecond);
                    tx->commit();
                } catch (const Error &e) {
                    if (std::string(e.what()).find("Table is busy") == std::string::npos)
                        return 99;
                    ++failed;
                }
            }
            return failed;
        });
    };
    for (bool upFront : {true, false}) {
        SCOPED_TRACE(upFront ? "named up front" : "taken as written");
        store.clear();
        auto one = [&](const std::string &sql) {
            ResultSet rs = db.query(sql);
            rs.first();
            return rs.value(0).asNumber();
        };
        const double rest0 = one("SELECT REST FROM " + q(datorii) + " WHERE IDDAT=1");
        const double suma0 = one("SELECT SUMA FROM " + q(chitante) + " WHERE NRCHIT=2");
        pid_t a = worker(true, upFront);
        pid_t b = worker(false, upFront);
        const int fa = waitFor(a), fb = waitFor(b);
        ASSERT_LE(fa, 10);
        ASSERT_LE(fb, 10);
        if (upFront)
            EXPECT_EQ(fa + fb, 0);
        else
            EXPECT_EQ(fb, 0); // a cycle fails the impatient side, the other goes on
        // Each transaction that committed added 1 to both tables; the failed ones nothing.
        store.clear();
        const double committed = one("SELECT REST FROM " + q(datorii) + " WHERE IDDAT=1") - rest0;
        EXPECT_EQ(committed, one("SELECT SUMA FROM " + q(chitante) + " WHERE NRCHIT=2") - suma0);
        EXPECT_EQ(committed, 20 - fa - fb);
    }
}

TEST_F(Transactions, AProcessKilledAtAnyStepOfItsCommitLeavesAllOrNothing)
{
    const auto original = tableBytes();
    const int completedAt = killAtEveryStep(
        [&](int step) {
            ::setenv("KADRELA_CRASH_AFTER", std::to_string(step).c_str(), 1);
            Transaction tx;
            collect();
            tx.commit();
        },
        [&] {
            // The next process to open a table finds the journal and undoes the commit.
            expectAllOrNothing(original);
            // A journal the kill left unfinished (the tables untouched) goes at start-up.
            EXPECT_EQ(recoverInterruptedTransactions(dir.path()), 0);
            EXPECT_FALSE(journalsLeft());
        });
    EXPECT_GT(completedAt, 10); // journal, flags, records, headers, syncs and removal all were kill points
}

TEST_F(Transactions, AKillInALaterCommitOfTheProcessIsRecoveredFromItsKeptJournal)
{
    // The child's first commit writes a longer journal (50 records of another table); the
    // second, the collection, is killed at every step of its own: over the kept journal
    // file, whose bytes after the shorter journal are the first one's, or over a new one
    // when the kept file was removed between the commits.
    namespace fs = std::filesystem;
    const std::string other = (dir / "Casieri.dbf").string();
    db.execute("CREATE TABLE " + q(other) + " (NUME CHAR(30), NRCHIT DECIMAL(10,0))");
    for (int i = 0; i < 50; ++i)
        db.execute("INSERT INTO " + q(other) + " VALUES (\"CASIER\", " + std::to_string(i) + ")");
    const auto original = tableBytes();
    for (bool removedBetween : {false, true}) {
        SCOPED_TRACE(removedBetween ? "journal file removed between the commits" : "journal file kept");
        const int completedAt = killAtEveryStep(
            [&](int step) {
                {
                    Transaction first;
                    db.execute("UPDATE " + q(other) + " SET NRCHIT=NRCHIT+1");
                    first.commit();
                }
                if (removedBetween)
                    for (const auto &de : fs::directory_iterator(dir.path()))
                        if (de.path().filename().string().find("journal") != std::string::npos)
                            fs::remove(de.path());
                ::setenv("KADRELA_CRASH_AFTER", std::to_string(step).c_str(), 1);
                Transaction tx;
                collect();
                tx.commit();
            },
            [&] {
                std::vector<KeptJournal> kept;
                recoverInterruptedTransactions(dir.path(), kept);
                EXPECT_TRUE(kept.empty()) << kept.front().reason;
                EXPECT_FALSE(journalsLeft());
                expectAllOrNothing(original);
            });
        EXPECT_GT(completedAt, 10);
    }
}

TEST_F(Transactions, StartUpRecoveryAndARunningReaderBothFindAHotJournal)
{
    const auto original = tableBytes();
    for (bool atStartUp : {true, false}) {
        SCOPED_TRACE(atStartUp ? "start-up" : "reader");
        killInCommit();
        if (atStartUp) {
            EXPECT_EQ(recoverInterruptedTransactions(dir.path()), 1);
            EXPECT_FALSE(journalsLeft());
        }
        EXPECT_EQ(state(), after);
        EXPECT_FALSE(journalsLeft());
        restore(original);
    }
}

TEST_F(Transactions, APowerCutLosesNoCommitWhoseJournalEntryReachedTheDisk)
{
    // A commit syncs only its journal; the tables are synced when the journal is emptied.
    // Two workstations commit in turn, each ending without emptying its journal (as at a
    // power cut), the second after a statement outside a transaction, which syncs the table
    // it writes first. Then the tables lose what was written since each was last synced,
    // in part or all of it, and start-up must bring back every commit to the byte.
    namespace fs = std::filesystem;
    using Bytes = std::vector<unsigned char>;
    auto payments = [&](int from, int count) {
        return spawn([&, from, count] {
            for (int n = from; n < from + count; ++n) {
                Transaction tx;
                db.execute("UPDATE " + q(datorii) + " SET REST=REST-1 WHERE IDDAT=" + std::to_string(n % 20 + 1));
                db.execute("INSERT INTO " + q(undo) + " VALUES (" + std::to_string(n) + ", 1)");
                db.execute("INSERT INTO " + q(chitante) + " VALUES (" + std::to_string(n) + ", 1)");
                db.execute("DELETE FROM " + q(chitante) + " WHERE NRCHIT=" + std::to_string(n - 1));
                tx.commit();
            }
            ::_exit(0); // no journal emptied, no table synced at the end
            return 0;
        });
    };
    const std::vector<Bytes> original = tableBytes();
    store.clear();
    ASSERT_EQ(waitFor(payments(100, 3)), 0);
    ASSERT_EQ(waitFor(spawn([&] {
                  db.execute("UPDATE " + q(datorii) + " SET REST=REST+100 WHERE IDDAT=20");
                  ::_exit(0);
                  return 0;
              })),
              0);
    const Bytes datoriiSynced = fileBytes(datorii); // synced by the next commit, before it writes
    ASSERT_EQ(waitFor(payments(103, 2)), 0);
    const std::vector<Bytes> committed = tableBytes();
    const std::vector<Bytes> lastSynced = {datoriiSynced, original[1], original[2]};
    ASSERT_TRUE(journalsLeft());

    auto headerOf = [](const Bytes &b) { return Bytes(b.begin(), b.begin() + 32); };
    auto withHeader = [](Bytes b, const Bytes &header) {
        std::copy(header.begin(), header.end(), b.begin());
        return b;
    };
    const struct {
        const char *lost;
        std::function<Bytes(size_t)> table;
    } cases[] = {
        {"nothing", [&](size_t i) { return committed[i]; }},
        {"every write since the last sync", [&](size_t i) { return lastSynced[i]; }},
        {"the headers", [&](size_t i) { return withHeader(committed[i], headerOf(lastSynced[i])); }},
        {"the records", [&](size_t i) { return withHeader(lastSynced[i], headerOf(committed[i])); }},
    };
    const fs::path saved = dir.path().string() + "-journals";
    fs::create_directories(saved);
    for (const auto &de : fs::directory_iterator(dir.path()))
        if (de.path().filename().string().find("journal") != std::string::npos)
            fs::copy_file(de.path(), saved / de.path().filename());
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("lost: ") + c.lost);
        store.clear();
        const std::string paths[] = {datorii, undo, chitante};
        for (size_t i = 0; i < 3; ++i)
            kadrela::testing::writeBytes(paths[i], c.table(i));
        for (const auto &de : fs::directory_iterator(saved))
            fs::copy_file(de.path(), dir / de.path().filename(), fs::copy_options::overwrite_existing);
        std::vector<KeptJournal> kept;
        recoverInterruptedTransactions(dir.path(), kept);
        EXPECT_TRUE(kept.empty());
        EXPECT_FALSE(journalsLeft());
        EXPECT_EQ(tableBytes(), committed);
    }
    fs::remove_all(saved);
    // Five payments of one leu each, the 100 lei of the statement, Debian's dbfread agreeing.
    store.clear();
    EXPECT_EQ(state(), "2095/5/3/13");
    EXPECT_EQ(runPython(dir.path(), "import dbfread\nr=list(dbfread.DBF('" + datorii
                                        + "'))\nprint(sum(x['REST'] for x in r))\n"),
              "2095.0\n");
}

TEST_F(Transactions, APowerCutAfterTheJournalWasEmptiedLosesNoLaterCommit)
{
    // A commit large enough to pass the journal's limit: the next commit syncs the tables
    // and empties the journal before it appends. A power cut then loses what was written
    // since that sync, and the journal's later entries bring it back.
    namespace fs = std::filesystem;
    using Bytes = std::vector<unsigned char>;
    const std::string wide = (dir / "Wide.dbf").string();
    db.execute("CREATE TABLE " + q(wide) + " (T CHAR(250))");
    const fs::path synced = dir.path().string() + "-synced";
    fs::create_directories(synced);
    store.clear();
    const pid_t child = spawn([&] {
        {
            Transaction big;
            for (int k = 0; k < 5; ++k) {
                std::string values;
                for (int i = 0; i < 1000; ++i)
                    values += std::string(values.empty() ? "" : ", ") + "(\"" + std::string(200, 'a' + k) + "\")";
                db.execute("INSERT INTO " + q(wide) + " VALUES " + values);
            }
            db.execute("UPDATE " + q(datorii) + " SET REST=REST-1 WHERE IDDAT=1");
            big.commit();
        }
        // What the next commit syncs before it empties the journal.
        for (const std::string &t : {wide, datorii, undo})
            fs::copy_file(t, synced / fs::path(t).filename());
        for (int n = 1; n <= 3; ++n) {
            Transaction tx;
            db.execute("UPDATE " + q(datorii) + " SET REST=REST-1 WHERE IDDAT=" + std::to_string(n));
            db.execute("INSERT INTO " + q(undo) + " VALUES (" + std::to_string(n) + ", 1)");
            db.execute("UPDATE " + q(wide) + " SET T=\"zz\" WHERE T LIKE \"b%\"");
            tx.commit();
        }
        ::_exit(0);
        return 0;
    });
    ASSERT_EQ(waitFor(child), 0);
    uintmax_t journal = 0;
    for (const auto &de : fs::directory_iterator(dir.path()))
        if (de.path().filename().string().find("journal") != std::string::npos)
            journal += fs::file_size(de.path());
    EXPECT_GT(journal, 0u);
    EXPECT_LT(journal, 1u << 20); // emptied once, then the three small commits
    const std::vector<Bytes> committed = {fileBytes(wide), fileBytes(datorii), fileBytes(undo)};
    for (const std::string &t : {wide, datorii, undo})
        kadrela::testing::writeBytes(t, fileBytes((synced / fs::path(t).filename()).string()));
    fs::remove_all(synced);
    std::vector<KeptJournal> kept;
    recoverInterruptedTransactions(dir.path(), kept);
    EXPECT_TRUE(kept.empty());
    EXPECT_FALSE(journalsLeft());
    EXPECT_EQ((std::vector<Bytes>{fileBytes(wide), fileBytes(datorii), fileBytes(undo)}), committed);
    store.clear();
    EXPECT_EQ(state(), "1996/3/2/12");
}

TEST_F(Transactions, RandomKillsWhileCommittingKeepTheBooksBalanced)
{
    // A child pays receipts in a loop, each payment one transaction; it is killed at a
    // random moment. Whatever survives must add up: every receipt has its payment.
    std::mt19937 rng(20261212);
    for (int round = 0; round < 12; ++round) {
        pid_t child = spawn([&] {
            TableStore::instance().setDurableCommits(round % 2 == 0);
            Database d;
            for (int n = 100;; ++n) {
                Transaction tx;
                d.execute("UPDATE " + q(datorii) + " SET REST=REST-1 WHERE IDDAT=" + std::to_string(n % 20 + 1));
                d.execute("INSERT INTO " + q(undo) + " VALUES (" + std::to_string(n) + ", 1)");
                d.execute("INSERT INTO " + q(chitante) + " VALUES (" + std::to_string(n) + ", 1)");
                tx.commit();
            }
            return 0;
        });
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(2000, 60000)(rng)));
        ::kill(child, SIGKILL);
        EXPECT_EQ(waitFor(child), 100 + SIGKILL);
        store.clear();
        auto one = [&](const std::string &sql) {
            ResultSet rs = db.query(sql);
            rs.first();
            return rs.value(0).asNumber();
        };
        const double paid = 2000 - one("SELECT SUM(REST) FROM " + q(datorii));
        EXPECT_EQ(one("SELECT COUNT(*) FROM " + q(undo)), paid);
        EXPECT_EQ(one("SELECT SUM(SUMA) FROM " + q(chitante)) - 12, paid);
        std::string program = "import dbfread\n";
        for (const auto &t : {datorii, undo, chitante})
            program += "print(len(list(dbfread.DBF('" + t + "'))))\n";
        EXPECT_EQ(runPython(dir.path(), program),
                  std::to_string(20) + "\n" + std::to_string(static_cast<int>(paid)) + "\n"
                      + std::to_string(static_cast<int>(paid) + 2) + "\n");
    }
}

TEST_F(Transactions, ACommitKilledInAFolderIsFinishedFromAnotherPathToIt)
{
    namespace fs = std::filesystem;
    const auto original = tableBytes();
    for (bool bindMount : {false, true}) {
        SCOPED_TRACE(bindMount ? "bind mount" : "renamed folder");
        killInCommit();
        ASSERT_TRUE(journalsLeft());
        if (!bindMount) {
            const fs::path moved = dir.path().string() + "-moved";
            fs::rename(dir.path(), moved);
            std::vector<KeptJournal> kept;
            const int undone = recoverInterruptedTransactions(moved, kept);
            const std::string seen = stateIn(moved);
            store.clear();
            fs::rename(moved, dir.path());
            EXPECT_EQ(undone, 1);
            EXPECT_TRUE(kept.empty());
            EXPECT_EQ(seen, after);
        } else {
            // Another workstation: the same folder mounted at another path, in a mount
            // namespace of its own.
            TempDir elsewhere;
            pid_t child = spawn([&] {
                if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                    || ::mount(dir.path().c_str(), elsewhere.path().c_str(), nullptr, MS_BIND, nullptr) != 0)
                    return 77;
                std::vector<KeptJournal> kept;
                if (recoverInterruptedTransactions(elsewhere.path(), kept) != 1 || !kept.empty())
                    return 3;
                return stateIn(elsewhere.path()) == after ? 0 : 4;
            });
            const int rc = waitFor(child);
            if (rc == 77) {
                recoverInterruptedTransactions(dir.path());
                GTEST_SKIP() << "no mount namespace here (needs root): the bind-mount path was not tried";
            }
            EXPECT_EQ(rc, 0);
        }
        EXPECT_FALSE(journalsLeft());
        EXPECT_EQ(dbfread(), "20 1950.0\n5 500.0\n2 57.0\n");
        restore(original);
    }
}

TEST_F(Transactions, AJournalIsAppliedOnlyToTheTablesOfItsOwnFolder)
{
    namespace fs = std::filesystem;
    // A table outside and Chitante inside, both flagged and stamped as by a commit: a
    // journal trusted for them would cut them back to an empty table.
    const uint16_t stamp = 0x4B52;
    auto flagged = [&](std::vector<unsigned char> bytes) {
        bytes[12] = stamp & 0xFF;
        bytes[13] = stamp >> 8;
        bytes[14] = 1;
        return bytes;
    };
    TempDir outside;
    const fs::path victim = outside / "Victim.dbf";
    const std::vector<unsigned char> victimBytes = flagged(fileBytes(chitante));
    kadrela::testing::writeBytes(victim, victimBytes);
    fs::create_symlink(victim, dir / "Legatura.dbf");
    const std::vector<unsigned char> original = fileBytes(chitante);
    const std::vector<unsigned char> chitanteBytes = flagged(original);
    auto emptied = [&](const std::string &name) {
        JournalTable t;
        t.name = name;
        t.stamp = stamp;
        const size_t headerLength = dbf::getLe16(original.data() + 8);
        t.header.assign(original.begin(), original.begin() + static_cast<long>(headerLength));
        dbf::putLe32(t.header.data() + 4, 0);
        t.size = headerLength;
        t.recordLength = dbf::getLe16(original.data() + 10);
        return t;
    };
    auto journalOf = [&](const std::vector<std::string> &names) {
        JournalContents j;
        for (const std::string &n : names)
            j.tables.push_back(emptied(n));
        return encodeJournal(j);
    };
    // The same as redo entries: a table as a commit leaves it, here emptied, from the
    // header the flagged table has.
    auto redoOf = [&](const std::vector<std::string> &names) {
        RedoEntry entry;
        entry.generation = 1;
        for (const std::string &n : names) {
            const JournalTable t = emptied(n);
            RedoTable r;
            r.name = n;
            r.stamp = stamp;
            r.counterBefore = dbf::getLe32(original.data() + 24);
            r.header = t.header;
            dbf::putLe32(r.header.data() + 24, r.counterBefore + 1);
            r.recordLength = t.recordLength;
            entry.tables.push_back(std::move(r));
        }
        return encodeRedoEntry(entry);
    };
    std::vector<unsigned char> damaged = journalOf({"Chitante.dbf"});
    damaged[20] ^= 1;
    const fs::path planted = outside / "planted.journal";
    const fs::path journal = dir / ".kadrela-0-1-1.journal";
    const struct {
        const char *what;
        std::vector<unsigned char> bytes; // empty: the journal is a link to the planted file
    } cases[] = {
        {"a path up and out", journalOf({"Chitante.dbf", "../" + outside.path().filename().string() + "/Victim.dbf"})},
        {"an absolute path", journalOf({"Chitante.dbf", victim.string()})},
        {"a link in the folder to a table outside", journalOf({"Chitante.dbf", "Legatura.dbf"})},
        {"a table missing from the folder", journalOf({"Chitante.dbf", "Lipsa.dbf"})},
        {"a damaged journal", damaged},
        {"redo: a path up and out", redoOf({"Chitante.dbf", "../" + outside.path().filename().string() + "/Victim.dbf"})},
        {"redo: an absolute path", redoOf({"Chitante.dbf", victim.string()})},
        {"redo: a link in the folder to a table outside", redoOf({"Chitante.dbf", "Legatura.dbf"})},
        {"redo: a table missing from the folder", redoOf({"Chitante.dbf", "Lipsa.dbf"})},
        {"a journal that is a link to a file outside", {}},
    };
    kadrela::testing::writeBytes(planted, journalOf({"Chitante.dbf"}));
    const std::vector<unsigned char> plantedBytes = fileBytes(planted);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        store.clear();
        kadrela::testing::writeBytes(chitante, chitanteBytes);
        if (c.bytes.empty())
            fs::create_symlink(planted, journal);
        else
            kadrela::testing::writeBytes(journal, c.bytes);
        std::vector<KeptJournal> kept;
        EXPECT_EQ(recoverInterruptedTransactions(dir.path(), kept), 0);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_NE(kept[0].reason.find(journal.string()), std::string::npos) << kept[0].reason;
        EXPECT_THROW(recoverInterruptedTransactions(dir.path()), Error);
        // A reader refuses the table the journal may cover rather than clear its flag.
        EXPECT_THROW(db.query("SELECT COUNT(*) FROM " + q(chitante)), Error);
        EXPECT_TRUE(fs::exists(fs::symlink_status(journal)));
        EXPECT_EQ(fileBytes(chitante), chitanteBytes);
        EXPECT_EQ(fileBytes(victim), victimBytes);
        EXPECT_EQ(fileBytes(planted), plantedBytes);
        fs::remove(journal);
    }
    // Once the journal is taken away the flag is an ordinary stale one.
    store.clear();
    EXPECT_EQ(state(), before);
}

TEST_F(Transactions, StartUpLeavesNoFlagOfADeadWriterWhereverItWasKilled)
{
    const auto original = std::vector{fileBytes(datorii), fileBytes(undo), fileBytes(chitante)};
    for (int step = 1;; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        ASSERT_LT(step, 100);
        pid_t child = spawn([&] {
            ::setenv("KADRELA_CRASH_AFTER", std::to_string(step).c_str(), 1);
            Transaction tx;
            collect();
            tx.commit();
            return 0;
        });
        const int rc = waitFor(child);
        if (rc == 0)
            break;
        ASSERT_EQ(rc, 86);
        store.clear();
        std::vector<KeptJournal> kept;
        recoverInterruptedTransactions(dir.path(), kept);
        EXPECT_TRUE(kept.empty());
        // Read by another program before any reader of ours came by: no flag is left.
        for (const auto &t : {datorii, undo, chitante})
            EXPECT_EQ(fileBytes(t)[14], 0) << t;
        const std::string seen = state();
        EXPECT_TRUE(seen == before || seen == after) << seen;
        for (const auto &[path, bytes] : {std::pair{datorii, original[0]}, {undo, original[1]}, {chitante, original[2]}})
            kadrela::testing::writeBytes(path, bytes);
        store.clear();
    }
}

TEST(RedoJournal, EntriesAreReadWhileWholeAndOfTheFirstGeneration)
{
    auto entry = [](uint32_t generation, uint32_t counter) {
        RedoEntry e;
        e.generation = generation;
        RedoTable t;
        t.name = "Datorii.dbf";
        t.stamp = 7;
        t.counterBefore = counter;
        t.header.assign(65, 0);
        t.header[8] = 65;
        t.recordLength = 3;
        t.images.push_back({0, false, {' ', '1', '2'}});
        t.images.push_back({1, true, {}});
        e.tables.push_back(t);
        return encodeRedoEntry(e);
    };
    using Bytes = std::vector<unsigned char>;
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes &p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    Bytes flipped = entry(2, 11);
    flipped[30] ^= 1;
    Bytes unmarked = entry(2, 11);
    std::fill(unmarked.begin(), unmarked.begin() + 8, 0);
    const Bytes first = entry(2, 10);
    const struct {
        const char *what;
        Bytes log;
        size_t whole;
        bool unmarked;
    } cases[] = {
        {"two entries", join({entry(2, 10), entry(2, 11)}), 2, false},
        {"an earlier generation's entries after them (a lost truncation)", join({entry(2, 10), entry(1, 4), entry(1, 5)}), 1, false},
        {"a torn entry after a whole one", join({entry(2, 10), flipped, entry(2, 12)}), 1, false},
        {"an entry cut short", join({entry(2, 10), Bytes(first.begin(), first.end() - 9)}), 1, false},
        {"a commit killed before its mark", join({entry(2, 10), unmarked}), 1, true},
        {"nothing whole", Bytes(first.begin(), first.end() - 1), 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RedoEntry pending;
        const std::vector<RedoEntry> read = decodeRedoLog(c.log, &pending);
        ASSERT_EQ(read.size(), c.whole);
        EXPECT_EQ(!pending.tables.empty(), c.unmarked);
        for (size_t i = 0; i < read.size(); ++i) {
            ASSERT_EQ(read[i].tables.size(), 1u);
            const RedoTable &t = read[i].tables[0];
            EXPECT_EQ(t.counterBefore, 10 + i);
            ASSERT_EQ(t.images.size(), 2u);
            EXPECT_EQ(t.images[0].bytes, (Bytes{' ', '1', '2'}));
            EXPECT_TRUE(t.images[1].markOnly);
        }
        if (c.unmarked) {
            EXPECT_EQ(pending.tables[0].counterBefore, 11u);
        }
    }
}
