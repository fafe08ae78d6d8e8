// The household lock, the series' numbers and the audit journal of a data folder whose
// tables are on the server.
#include "base/ini_file.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "engine/error.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/server_backend.h"
#include "engine/transaction.h"
#include "scripted_interaction.h"
#include "server_fixture.h"
#include "storage/document_numbers.h"
#include "storage/household_lock.h"
#include "storage/journal.h"
#include "storage/schema.h"
#include "storage/settings_store.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kadrela::engine::Database;
using kadrela::engine::Error;
using kadrela::engine::Transaction;
using kadrela::engine::Value;
namespace server = kadrela::engine::server;
namespace storage = kadrela::storage;

// A folder with the receipts' table and the journal imported into a schema and attached.
class ServerModeFolder : public kadrela::testing::ServerTest {
protected:
    // Runs the base setup first, which drops this test's schema, so each test imports into an
    // empty schema.
    void SetUp() override
    {
        ServerTest::SetUp();
        // An ASSERT failing in the base SetUp only leaves that function, so this check keeps the
        // folder from being built when no server started.
        if (HasFatalFailure())
            return;
        Database db;
        // Makes the empty receipts table in the source folder so that the import below has a table
        // to copy into the schema.
        db.execute(storage::createTableStatement(source.path(), *storage::findTable("Chitante.dbf")));
        // Kept open for the checks, which read the schema's tables directly rather than through
        // the attached folder.
        direct = std::make_unique<server::Connection>(connection());
        server::importDataFolder(*direct, source.path());
        // From here on, tables of the data folder, such as the receipts path set below, are
        // reached on the server.
        server::attachFolder(data.path(), connection());
        chitante = storage::tablePath(data.path(), "Chitante.dbf");
    }
    void TearDown() override { server::detachFolder(data.path()); }

    // Whether another session of the server can take the household's lock.
    bool otherSessionCanLock(server::Connection &other, int64_t idgos)
    {
        // The lock has two keys: the hash of the prefix joined to the schema name, and the
        // household id. pg_try_advisory_lock returns false without waiting when another session
        // holds that pair.
        const bool taken = other
                               .query("SELECT pg_try_advisory_lock(hashtext('kadrela-gospodarii:' || $1), $2::integer)",
                                      {Value::text(other.schema()), Value::number(static_cast<double>(idgos))})
                               .value(0)
                               .asBoolean();
        // A lock taken only as a probe is released at once; otherwise this session would keep the
        // household and the next HouseholdLock or probe would find it busy.
        if (taken)
            other.query("SELECT pg_advisory_unlock(hashtext('kadrela-gospodarii:' || $1), $2::integer)",
                        {Value::text(other.schema()), Value::number(static_cast<double>(idgos))});
        return taken;
    }

    // Stores one receipt of series AB under the next number.
    int64_t storeReceipt(storage::NumberCounter &counter, const std::function<void()> &alsoDo = {})
    {
        // "chitante-AB" is the series' key, the same one later found in the serie column of
        // kadrela_numere.
        storage::DocumentSeries series{data.path(), "chitante-AB", "AB", counter, {{chitante, "NR", "SERIA"}}};
        kadrela::testing::ScriptedInteraction ui;
        // The callback gets the number storeWithNextNumber reserved and writes it as both IDCHIT
        // and NR. alsoDo runs after that insert, so a throwing alsoDo shows whether the row and
        // the number are undone together.
        return storage::storeWithNextNumber(series, ui, {}, [&](int64_t number, storage::JournalEntry &) {
            Database().execute("INSERT INTO " + kadrela::base::quoteSql(chitante) + " (IDCHIT, SERIA, NR) VALUES (?, ?, ?)",
                               {Value::number(static_cast<double>(number)), Value::text("AB"),
                                Value::number(static_cast<double>(number))});
            if (alsoDo)
                alsoDo();
        });
    }

    std::vector<int64_t> storedNumbers()
    {
        std::vector<int64_t> numbers;
        // Sorted by nr, so the result can be compared with an ascending vector whatever order the
        // receipts were stored in.
        auto rs = direct->query("SELECT nr FROM chitante ORDER BY nr");
        for (rs.first(); !rs.eof(); rs.next())
            numbers.push_back(static_cast<int64_t>(rs.number(0)));
        return numbers;
    }

    kadrela::testing::TempDir source, data;
    std::unique_ptr<server::Connection> direct;
    std::string chitante;
};

TEST_F(ServerModeFolder, TheHouseholdLockIsAnAdvisoryLockOfTheSchemasHousehold)
{
    server::Connection other(connection());
    {
        storage::HouseholdLock lock(data.path(), 7, "7");
        // Household 7 is held by this process, so the other session is refused; household 8 has a
        // different second key and is free.
        EXPECT_FALSE(otherSessionCanLock(other, 7));
        EXPECT_TRUE(otherSessionCanLock(other, 8)) << "another household";
        // Taking the same household again from this process must not throw HouseholdBusy.
        storage::HouseholdLock again(data.path(), 7, "7"); // the same workstation
    }
    // Both locks are out of scope here, and the probe succeeds again.
    EXPECT_TRUE(otherSessionCanLock(other, 7));

    // Another town on the same server does not share the households' locks.
    ASSERT_TRUE(other.query("SELECT pg_try_advisory_lock(hashtext('kadrela-gospodarii:' || $1), 9)",
                            {Value::text("alt_oras")})
                    .value(0)
                    .asBoolean());
    // The other session now holds household 9 under the key of the town "alt_oras" for the rest of
    // the test, yet this schema's household 9 can still be locked.
    storage::HouseholdLock free(data.path(), 9, "9");

    // A household another workstation holds.
    other.query("SELECT pg_advisory_lock(hashtext('kadrela-gospodarii:' || $1), 5)", {Value::text(other.schema())});
    try {
        storage::HouseholdLock busy(data.path(), 5, "R5");
        ADD_FAILURE() << "took a held household";
    } catch (const storage::HouseholdBusy &e) {
        // The message carries the label given to the lock ("R5"), not the id.
        EXPECT_STREQ(e.what(), "Rolul R5 este deschis la alt post de lucru!");
    }
}

TEST_F(ServerModeFolder, SeriesNumbersCommitWithTheDocumentOnTheServer)
{
    storage::IniNumberCounter counter(storage::settingsIniPath(data.path()), "ADMIN", "CHIT");
    // Seeds the workstation's settings so that the first receipt gets 41.
    kadrela::base::IniFile(storage::settingsIniPath(data.path())).write("ADMIN", "CHIT", "41");
    EXPECT_EQ(storeReceipt(counter), 41);
    EXPECT_EQ(storeReceipt(counter), 42);
    // A document that fails stores nothing and uses no number.
    EXPECT_THROW(storeReceipt(counter, [] { throw Error("printer out of paper"); }), Error);
    // urmator holds the next number to hand out: 43 after 41 and 42.
    EXPECT_EQ(direct->query("SELECT urmator FROM kadrela_numere WHERE serie = 'chitante-AB'").number(0), 43);
    // The server's row, not this workstation's settings file, gives the next number.
    kadrela::base::IniFile(storage::settingsIniPath(data.path())).write("ADMIN", "CHIT", "41");
    EXPECT_EQ(storeReceipt(counter), 43);
    EXPECT_EQ(storedNumbers(), (std::vector<int64_t>{41, 42, 43}));
    // The numbers table is the program's own: not a table of the town.
    for (const auto &t : server::schemaTables(*direct))
        EXPECT_NE(t.name, "kadrela_numere");
}

TEST_F(ServerModeFolder, WorkstationsStoringAtOnceGetNumbersWithoutGapOrRepeat)
{
    kadrela::base::IniFile(storage::settingsIniPath(data.path())).write("ADMIN", "CHIT", "1");
    // 8 workstations storing 6 receipts each give 48 numbers in all.
    constexpr int kWorkstations = 8, kEach = 6;
    std::vector<std::thread> workstations;
    std::vector<std::string> failures(kWorkstations);
    for (int w = 0; w < kWorkstations; ++w)
        workstations.emplace_back([&, w] {
            try {
                storage::IniNumberCounter counter(storage::settingsIniPath(data.path()), "ADMIN", "CHIT");
                for (int i = 0; i < kEach; ++i)
                    storeReceipt(counter);
            } catch (const std::exception &e) {
                // Each thread catches its own exception, because one leaving a std::thread calls
                // std::terminate.
                failures[w] = e.what();
            }
        });
    for (auto &t : workstations)
        t.join();
    for (const auto &f : failures)
        EXPECT_EQ(f, "");
    std::vector<int64_t> expected(kWorkstations * kEach);
    // Expects exactly 1 to 48: no gap and no repeat.
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(storedNumbers(), expected);
}

TEST_F(ServerModeFolder, TheJournalIsATableOnTheServerWrittenWithTheChange)
{
    storage::JournalEntry entry;
    entry.operation = storage::journal_op::DocumentStored;
    entry.idgos = 7;
    entry.number = 41;
    {
        // Not committed, so the destructor rolls the append back.
        Transaction tx; // rolled back: neither the table's first row nor the change stays
        storage::appendJournal(data.path(), entry);
    }
    // Outside any transaction the append stands on its own.
    storage::appendJournal(data.path(), entry);
    {
        Transaction tx;
        entry.number = 42;
        storage::appendJournal(data.path(), entry);
        tx.commit();
    }
    auto rs = direct->query("SELECT nr, operatie FROM jurnal ORDER BY nr");
    // Only the rows of the two later appends stay.
    ASSERT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.text(1), "Memorare document");
    EXPECT_FALSE(std::filesystem::exists(data / "Jurnal.dbf"));
    // The journal is read through the data folder with household 7 as the filter, and finds the
    // same two rows.
    EXPECT_EQ(Database().query(storage::journalQuery(data.path(), std::nullopt, std::nullopt, 7)).recordCount(), 2);
}

} // namespace

namespace {

// A workstation killed inside a document's transaction on the server: the server has all
// of the document or none of it, and the household's lock is gone with the process.
TEST_F(ServerModeFolder, AWorkstationKilledInsideATransactionLeavesAllOrNothing)
{
    kadrela::base::IniFile(storage::settingsIniPath(data.path())).write("ADMIN", "CHIT", "1");
    storage::IniNumberCounter counter(storage::settingsIniPath(data.path()), "ADMIN", "CHIT");
    // Number 1 is used here, so the killed child always works on number 2.
    ASSERT_EQ(storeReceipt(counter), 1);
    server::Connection other(connection());

    for (const bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "killed after the commit" : "killed before the commit");
        // The child writes one byte to this pipe once it has reached the point where it is to be
        // killed.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Two rows of one document and the series' number, then the signal.
            storage::HouseholdLock lock(data.path(), 7, "7");
            storage::IniNumberCounter own(storage::settingsIniPath(data.path()), "ADMIN", "CHIT");
            storage::DocumentSeries series{data.path(), "chitante-AB", "AB", own, {{chitante, "NR", "SERIA"}}};
            const auto store = [&](int64_t number, storage::JournalEntry &) {
                // Two rows share the document number and differ in IDCHIT: number 2 gives IDCHIT
                // 20 and 21.
                for (int line = 0; line < 2; ++line)
                    Database().execute("INSERT INTO " + kadrela::base::quoteSql(chitante)
                                           + " (IDCHIT, IDGOS, SERIA, NR) VALUES (?, 7, 'AB', ?)",
                                       {Value::number(static_cast<double>(number * 10 + line)),
                                        Value::number(static_cast<double>(number))});
                // Before the commit, the child stops inside the store callback. In the committed
                // pass it stops only after storeWithNextNumber has returned.
                if (!committed) {
                    (void)!::write(ready[1], "1", 1);
                    ::pause(); // killed here, inside the transaction
                }
            };
            kadrela::testing::ScriptedInteraction ui;
            storage::storeWithNextNumber(series, ui, {}, store);
            (void)!::write(ready[1], "1", 1);
            ::pause();
            ::_exit(0);
        }
        char c = 0;
        // Waiting for the byte keeps the kill from landing before the child is in place.
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        // The server ends the dead session on its own: its lock goes with it.
        bool lockFreed = false;
        // Up to 600 tries 100 ms apart, so the server has 60 s to notice that the session is dead.
        for (int attempt = 0; attempt < 600 && !lockFreed; ++attempt) {
            lockFreed = otherSessionCanLock(other, 7);
            if (!lockFreed)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(lockFreed);
        // Either both rows of document 2 are there or neither is.
        const auto lines = direct->query("SELECT count(*) FROM chitante WHERE nr = 2").number(0);
        const auto next = direct->query("SELECT urmator FROM kadrela_numere WHERE serie = 'chitante-AB'").number(0);
        if (committed) {
            EXPECT_EQ(lines, 2);
            EXPECT_EQ(next, 3);
        } else {
            EXPECT_EQ(lines, 0);
            EXPECT_EQ(next, 2);
            // And this workstation goes on with the number the dead one never stored.
            EXPECT_EQ(storeReceipt(counter), 2);
            // Removes receipt 2 and sets the counter back to 2, so that the committed pass again
            // finds number 2 free and can expect 2 lines and a next number of 3.
            direct->execute("DELETE FROM chitante WHERE nr = 2");
            direct->execute("UPDATE kadrela_numere SET urmator = 2");
        }
    }
}

} // namespace
