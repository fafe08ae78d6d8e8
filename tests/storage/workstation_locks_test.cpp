// What keeps two workstations on one data folder apart: the household lock, document
// numbers, and the audit journal written with the change it tells of.

#include "base/file_lock.h"
#include "base/ini_file.h"
#include "child_process.h"
#include "engine/database.h"
#include "engine/error.h"
#include "engine/maintenance.h"
#include "engine/table_files.h"
#include "engine/transaction.h"
#include "scripted_interaction.h"
#include "storage/audited_change.h"
#include "storage/busy_tables.h"
#include "storage/document_numbers.h"
#include "storage/household_lock.h"
#include "storage/journal.h"
#include "storage/schema.h"
#include "record_mark.h"
#include "temp_dir.h"
#include "xlrd_check.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <set>

using namespace kadrela;
using kadrela::testing::spawn;
using kadrela::testing::TempDir;
using kadrela::testing::waitFor;

namespace {

// A pipe to tell a child when to let go.
struct Signal {
    int fd[2];
    Signal() { EXPECT_EQ(::pipe(fd), 0); }
    ~Signal()
    {
        ::close(fd[0]);
        ::close(fd[1]);
    }
    void send() { EXPECT_EQ(::write(fd[1], "x", 1), 1); }
    void wait()
    {
        char c;
        EXPECT_EQ(::read(fd[0], &c, 1), 1);
    }
};

// Answers as scripted and, at its first question, lets another workstation go on.
struct ReleasingInteraction : kadrela::testing::ScriptedInteraction {
    Signal *release = nullptr;
    int message(const std::string &title, const std::string &text, int buttons, int kind) override
    {
        const int result = ScriptedInteraction::message(title, text, buttons, kind);
        if (release) {
            release->send();
            release = nullptr;
        }
        return result;
    }
};

// A table made at `file` with `columns`, holding `rows` (the tuples after VALUES, if any);
// its path.
std::string tableWithRows(engine::Database &db, const std::filesystem::path &file, const std::string &columns,
                          const std::string &rows = "")
{
    const std::string quoted = "\"" + file.string() + "\"";
    db.execute("CREATE TABLE " + quoted + " (" + columns + ")");
    if (!rows.empty())
        db.execute("INSERT INTO " + quoted + " VALUES " + rows);
    return file.string();
}

} // namespace

TEST(HouseholdLock, AnotherWorkstationGetsTheMessageUntilTheHolderLetsGoOrDies)
{
    TempDir dir;
    Signal held, release;
    for (bool dies : {false, true}) {
        SCOPED_TRACE(dies ? "holder killed" : "holder releases");
        pid_t holder = spawn([&] {
            storage::HouseholdLock lock(dir.path(), 42, "12/3");
            held.send();
            if (dies)
                ::pause();
            release.wait();
            return 0;
        });
        held.wait();
        try {
            storage::HouseholdLock second(dir.path(), 42, "12/3");
            ADD_FAILURE() << "two workstations hold household 42";
        } catch (const storage::HouseholdBusy &e) {
            EXPECT_STREQ(e.what(), "Rolul 12/3 este deschis la alt post de lucru!");
        }
        // Other households are free, and this process may take one twice (re-entrant).
        {
            storage::HouseholdLock other(dir.path(), 43, "12/4");
            storage::HouseholdLock again(dir.path(), 43, "12/4");
        }
        if (dies) {
            ::kill(holder, SIGKILL);
            EXPECT_EQ(waitFor(holder), 100 + SIGKILL);
        } else {
            release.send();
            EXPECT_EQ(waitFor(holder), 0);
        }
        EXPECT_NO_THROW(storage::HouseholdLock(dir.path(), 42, "12/3"));
    }
}

class DocumentNumbers : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.execute("CREATE TABLE " + q(chitante) + " (SERIA CHAR(10), NR DECIMAL(10,0), SUMA DECIMAL(12,2))");
        db.execute("CREATE TABLE " + q(counters) + " (NUME CHAR(10), NRCHIT DECIMAL(10,0))");
        db.execute("INSERT INTO " + q(counters) + " VALUES (\"A\", 1)");
        std::ofstream(dir / "Kadrela.set") << "[SERVER]\nNRSOM=1\n";
    }
    void TearDown() override { engine::forgetCachedTables(); }
    static std::string q(const std::string &p) { return "\"" + p + "\""; }

    TempDir dir;
    std::string chitante = (dir / "Chitante.dbf").string();
    std::string counters = (dir / "Casieri.dbf").string();
    engine::Database db;
};

TEST_F(DocumentNumbers, TwoProcessesStoreEveryNumberOnceWithoutGaps)
{
    // Each receipt is two lines carrying the same series and number; some operations fail
    // after their first line and must leave no trace and no gap.
    auto cashier = [&](bool tableCounter, int salt) {
        return spawn([=, this] {
            storage::TableNumberCounter inTable(counters, "NUME", "A", "NRCHIT");
            storage::IniNumberCounter inIni(dir / "Kadrela.set", "SERVER", "NRSOM");
            storage::NumberCounter &counter = tableCounter ? static_cast<storage::NumberCounter &>(inTable) : inIni;
            storage::DocumentSeries series{dir.path(), "chitante-A", "A", counter, {{chitante, "NR", "SERIA"}}};
            engine::Database d;
            kadrela::testing::ScriptedInteraction ui;
            for (int i = 0; i < 40; ++i) {
                try {
                    storage::storeWithNextNumber(series, ui, {}, [&](int64_t nr, storage::JournalEntry &) {
                        d.execute("INSERT INTO " + q(chitante) + " VALUES (\"A\", " + std::to_string(nr) + ", 1)");
                        if ((i * 7 + salt) % 5 == 0)
                            throw std::runtime_error("the printer is out of paper");
                        d.execute("INSERT INTO " + q(chitante) + " VALUES (\"A\", " + std::to_string(nr) + ", 2)");
                    });
                } catch (const std::runtime_error &) {
                }
            }
            return 0;
        });
    };
    for (bool tableCounter : {true, false}) {
        SCOPED_TRACE(tableCounter ? "counter in a table" : "counter in the settings file");
        db.execute("DELETE FROM " + q(chitante));
        // A number already stored by hand is stepped over.
        db.execute("INSERT INTO " + q(chitante) + " VALUES (\"A\", 3, 9)");
        pid_t a = cashier(tableCounter, 0);
        pid_t b = cashier(tableCounter, 2);
        EXPECT_EQ(waitFor(a), 0);
        EXPECT_EQ(waitFor(b), 0);
        engine::forgetCachedTables();
        engine::ResultSet rs = db.query("SELECT NR, COUNT(*) AS N, SUM(SUMA) AS S FROM " + q(chitante)
                                        + " WHERE SERIA=\"A\" GROUP BY NR ORDER BY NR");
        int expected = 1;
        int receipts = 0;
        for (rs.first(); !rs.eof(); rs.next(), ++expected) {
            ASSERT_EQ(rs.value(0).asNumber(), expected) << "a number skipped";
            if (expected == 3)
                continue;
            EXPECT_EQ(rs.value(1).asNumber(), 2) << "number " << expected << " stored twice or half";
            EXPECT_EQ(rs.value(2).asNumber(), 3);
            ++receipts;
        }
        EXPECT_EQ(receipts, 80 - 16); // 8 of each 40 fail
    }
}

namespace {

// A counter kept outside the tables whose write fails, as on a full disk.
class CounterOnAFullDisk : public storage::NumberCounter {
public:
    int64_t next() override { return 1; }
    void used(int64_t) override { throw std::runtime_error("Cannot replace Kadrela.set: No space left on device"); }
    bool transactional() const override { return false; }
};

} // namespace

TEST_F(DocumentNumbers, ACounterThatCannotMoveAfterTheCommitIsAWarningAndTheNextNumberStepsOver)
{
    CounterOnAFullDisk counter;
    const storage::DocumentSeries series{dir.path(), "chitante-A", "A", counter, {{chitante, "NR", "SERIA"}}};
    kadrela::testing::ScriptedInteraction ui;
    for (int64_t expected : {1, 2, 3}) {
        SCOPED_TRACE(expected);
        ui.messages.clear();
        EXPECT_EQ(storage::nextFreeNumber(series), expected);
        const int64_t stored = storage::storeWithNextNumber(series, ui, {}, [&](int64_t nr, storage::JournalEntry &) {
            db.execute("INSERT INTO " + q(chitante) + " VALUES (\"A\", " + std::to_string(nr) + ", 1)");
        });
        EXPECT_EQ(stored, expected);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].kind, storage::KindWarning);
        EXPECT_EQ(ui.messages[0].text,
                  "Documentul a fost memorat cu numarul " + std::to_string(expected)
                      + ", dar contorul numerelor nu a putut fi mutat:\rCannot replace Kadrela.set: No space left on "
                        "device\rUrmatorul document va lua totusi primul numar liber.");
    }
    engine::forgetCachedTables();
    engine::ResultSet rs = db.query("SELECT COUNT(*), COUNT(DISTINCT NR) FROM " + q(chitante));
    rs.first();
    EXPECT_EQ(rs.value(0).asNumber(), 3);
    EXPECT_EQ(rs.value(1).asNumber(), 3);
}

// The next free number of a fresh process is found through the receipts' index of NR:
// the numbers the counter proposes are looked up one by one, reading only the receipts
// that carry them (a receipt elsewhere in the table that a full read refuses does not
// matter), and another program's receipt behind the index still counts.
TEST_F(DocumentNumbers, AFreshProcessFindsTheNextFreeNumberThroughTheNumberIndex)
{
    std::vector<std::vector<engine::Value>> receipts;
    for (int nr = 1; nr <= 1000; ++nr)
        for (const char *seria : {"A", "B"})
            receipts.push_back({engine::Value::text(seria), engine::Value::number(nr), engine::Value::number(1)});
    receipts.push_back({engine::Value::text("B"), engine::Value::number(1001), engine::Value::number(1)});
    db.insertRows("INSERT INTO " + q(chitante) + " (SERIA, NR, SUMA) VALUES (?, ?, ?)", receipts);
    engine::addIndex(chitante, "NR");
    engine::forgetCachedTables();
    std::ofstream(dir / "Kadrela.set") << "[SERVER]\nNRSOM=995\n";
    storage::IniNumberCounter counter(dir / "Kadrela.set", "SERVER", "NRSOM");
    const storage::DocumentSeries series{dir.path(), "chitante-A", "A", counter, {{chitante, "NR", "SERIA"}}};

    // The first receipt (A 1) marked as neither live nor deleted (setRecordMark).
    const auto mark = [&](char c) { ASSERT_TRUE(kadrela::testing::setRecordMark(chitante, 0, c)); };
    mark('X');
    EXPECT_THROW(db.query("SELECT COUNT(*) FROM " + q(chitante)), engine::Error);
    engine::forgetCachedTables();
    EXPECT_EQ(storage::nextFreeNumber(series), 1001);
    engine::forgetCachedTables();
    mark(' ');

    // Another program stores A 1001 and A 1002: the index is stale, the answer still right.
    ASSERT_EQ(kadrela::testing::runPython(dir.path(), "import dbf\nt = dbf.Table(r'" + chitante
                                                          + "')\nt.open(dbf.READ_WRITE)\nt.append(('A', 1001, 1))\n"
                                                            "t.append(('A', 1002, 1))\nt.close()\n"),
              "");
    ASSERT_TRUE(kadrela::testing::settleModificationTime(chitante));
    EXPECT_EQ(storage::nextFreeNumber(series), 1003);
    engine::forgetCachedTables();
    mark('X');
    engine::forgetCachedTables();
    EXPECT_EQ(storage::nextFreeNumber(series), 1003); // through the index written anew
    engine::forgetCachedTables();
    mark(' ');
}

// Another workstation stopped (SIGSTOP) while it holds the settings file's lock or a
// series' lock: the wait here ends after the lock timeout, with the question of the busy
// tables where one is installed (the windows), else with a message naming what is busy.
TEST_F(DocumentNumbers, AStoppedHolderOfTheSettingsOrASeriesMakesOthersFailWithAMessage)
{
    storage::IniNumberCounter counter(dir / "Kadrela.set", "SERVER", "NRSOM");
    const storage::DocumentSeries series{dir.path(), "chitante-A", "A", counter, {{chitante, "NR", "SERIA"}}};
    const auto insert = [&](int64_t nr, storage::JournalEntry &) {
        db.execute("INSERT INTO " + q(chitante) + " VALUES (\"A\", " + std::to_string(nr) + ", 1)");
    };
    const std::string settings = (dir / "Kadrela.set").string();
    struct Case {
        const char *what;
        std::function<void()> hold; // in the other workstation
        std::function<void()> wait; // here
        std::string title, question, message;
    } cases[] = {
        {"settings file",
         [&] { base::ExclusiveFileLock held(base::IniFile(settings).lockPath()); ::raise(SIGSTOP); },
         [&] { base::IniFile(settings).write("SERVER", "NRSOM", "5"); },
         "Fisier ocupat",
         "Fisierul de setari Kadrela.set este modificat de alt post de lucru.\rAsteptati in continuare?",
         "File is busy: " + settings + " is being changed by another program"},
        {"series",
         [&] { storage::SeriesLock held(dir.path(), "chitante-A", chitante); ::raise(SIGSTOP); },
         [&] {
             kadrela::testing::ScriptedInteraction quiet;
             storage::storeWithNextNumber(series, quiet, {}, insert);
         },
         "Tabela ocupata",
         "Tabela Chitante.dbf este folosita de alt post de lucru.\rAsteptati in continuare?",
         "Series is busy: another program is taking a number of chitante-A"},
    };
    engine::setLockWait(std::chrono::milliseconds(100));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t other = spawn([&] {
            c.hold();
            return 0;
        });
        int status = 0;
        ASSERT_EQ(::waitpid(other, &status, WUNTRACED), other); // stopped, holding the lock
        ASSERT_TRUE(WIFSTOPPED(status));
        for (bool asked : {false, true}) {
            kadrela::testing::ScriptedInteraction ui;
            ui.answers = {storage::ResultDa, storage::ResultNu}; // wait once more, then give up
            std::optional<storage::AskWhenTablesAreBusy> ask;
            if (asked)
                ask.emplace(ui);
            try {
                c.wait();
                ADD_FAILURE() << "went past a held lock";
            } catch (const base::FileBusy &e) {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
            const std::vector<std::string> questions = asked ? std::vector<std::string>(2, c.question)
                                                             : std::vector<std::string>();
            EXPECT_EQ(ui.texts(), questions);
            for (const auto &m : ui.messages)
                EXPECT_EQ(m.title, c.title);
        }
        ::kill(other, SIGKILL);
        EXPECT_EQ(waitFor(other), 100 + SIGKILL);
        EXPECT_NO_THROW(c.wait()); // free again
    }
    engine::setLockWait(std::chrono::milliseconds(10000));
}

TEST(Journal, RowsStandAndFallWithTheirTransaction)
{
    TempDir dir;
    engine::Database db;
    const std::string gospodar = tableWithRows(db, dir / "Gospodar.dbf", "IDGOS DECIMAL(10,0)");
    storage::setJournalUser("ADMIN");
    storage::JournalEntry e{storage::journal_op::HouseholdDeleted, 7, "Satu Mare", "12/3", "", 0, *kadrela::base::Decimal::fromString("12.5"),
                            "NUMEP: Popescu Ion -> (sters)"};
    {
        engine::Transaction tx;
        db.execute("INSERT INTO \"" + gospodar + "\" VALUES (7)");
        storage::appendJournal(dir.path(), e); // Jurnal.dbf is created here, and stays
        tx.rollback();
    }
    storage::appendJournal(dir.path(), e);
    e.idgos = 8;
    storage::appendJournal(dir.path(), e);
    engine::ResultSet rs = db.query(storage::journalQuery(dir.path(), std::nullopt, std::nullopt, 7));
    ASSERT_EQ(rs.rowCount(), 1);
    rs.first();
    EXPECT_EQ(rs.value(3).asText(), "ADMIN");
    EXPECT_EQ(rs.value(4).asText(), "Stergere gospodarie");
    EXPECT_EQ(rs.value(6).asText(), "Satu Mare");
    EXPECT_EQ(rs.value(10).asNumber(), 12.5);
    EXPECT_EQ(rs.value(2).asText(), storage::workstationName());
    EXPECT_EQ(db.query(storage::journalQuery(dir.path(), "01.01.2000", "31.12.2999", std::nullopt)).rowCount(), 2);
    EXPECT_EQ(db.query(storage::journalQuery(dir.path(), "01.01.2999", std::nullopt, std::nullopt)).rowCount(), 0);
    engine::forgetCachedTables();
}

// The one path of a change the journal records: the household held, the change and its row
// in one transaction. Whatever stops it leaves neither the change nor the row.
TEST(AuditedChange, TheChangeAndItsRowStandOrFallTogetherUnderTheHouseholdLock)
{
    TempDir dir;
    engine::Database db;
    const std::string gospodar = tableWithRows(db, dir / "Gospodar.dbf", "IDGOS DECIMAL(10,0), OBS CHAR(20)", "(7, \"vechi\")");
    storage::appendJournal(dir.path(), {"Pregatire", 0, "", "", "", 0, std::nullopt, ""}); // Jurnal.dbf, one row
    const auto state = [&] {
        engine::forgetCachedTables();
        engine::ResultSet obs = db.query("SELECT OBS FROM \"" + gospodar + "\"");
        obs.first();
        engine::ResultSet rows = db.query("SELECT OPERATIE, ROL, DETALII FROM \"" + storage::tablePath(dir.path(), "Jurnal.dbf")
                                          + "\"");
        std::string out = obs.text("OBS");
        for (rows.first(); !rows.eof(); rows.next())
            out += " | " + rows.text("OPERATIE") + " " + rows.text("ROL") + " " + rows.text("DETALII");
        return out;
    };
    const auto update = [&](storage::JournalEntry &row) {
        db.execute("UPDATE \"" + gospodar + "\" SET OBS=\"nou\" WHERE IDGOS=7");
        row.details = "OBS: vechi -> nou"; // the row as the change completed it
        return true;
    };
    const storage::AuditedChange change{{storage::journal_op::HouseholdChanged, 7, "PODENI", "12/3", "", 0, std::nullopt, ""},
                                        true,
                                        {gospodar}};

    // Another workstation holds the household: refused with its words, nothing run.
    {
        Signal held, done;
        const pid_t other = spawn([&] {
            storage::HouseholdLock lock(dir.path(), 7, "12/3");
            held.send();
            done.wait();
            return 0;
        });
        held.wait();
        bool ran = false;
        try {
            storage::recordChange(dir.path(), change, [&](storage::JournalEntry &row) { return ran = update(row); });
            ADD_FAILURE() << "the household was not refused";
        } catch (const storage::HouseholdBusy &busy) {
            EXPECT_STREQ(busy.what(), "Rolul 12/3 este deschis la alt post de lucru!");
        }
        EXPECT_FALSE(ran);
        done.send();
        EXPECT_EQ(waitFor(other), 0);
    }
    EXPECT_EQ(state(), "vechi | Pregatire  ");

    // Nothing to change, or a failure after the change: rolled back, no row.
    EXPECT_FALSE(storage::recordChange(dir.path(), change, [&](storage::JournalEntry &row) {
        update(row);
        return false;
    }));
    EXPECT_THROW(storage::recordChange(dir.path(), change,
                                       [&](storage::JournalEntry &row) -> bool {
                                           update(row);
                                           throw std::runtime_error("disk full");
                                       }),
                 std::runtime_error);
    EXPECT_EQ(state(), "vechi | Pregatire  ");

    // Done: the change with its row; the household is free again afterwards.
    EXPECT_TRUE(storage::recordChange(dir.path(), change, update));
    EXPECT_EQ(state(), "nou | Pregatire   | Modificare gospodarie 12/3 OBS: vechi -> nou");
    const pid_t other = spawn([&] {
        storage::HouseholdLock lock(dir.path(), 7, "12/3");
        return 0;
    });
    EXPECT_EQ(waitFor(other), 0);
    engine::forgetCachedTables();
}

// While a statement waits for another workstation, the question to the person runs the
// window's events, and they may run the same statement again: the inner run must not take
// over the binding the outer one is using, and both must read the other's commit whole.
TEST(BusyTables, AStatementRunAgainWhileItWaitsGetsItsOwnBinding)
{
    TempDir dir;
    engine::Database db;
    const std::string table = tableWithRows(db, dir / "Datorii.dbf", "IDGOS DECIMAL(6,0), SUMA DECIMAL(10,0)", "(1, 1), (2, 5)");
    const std::string sql = "SELECT SUMA FROM \"" + table + "\" WHERE IDGOS=?";
    const auto suma = [&](int idgos) {
        auto rs = db.query(sql, {engine::Value::number(idgos)});
        rs.first();
        return rs.number("SUMA");
    };
    EXPECT_EQ(suma(1), 1); // bound and kept
    engine::setLockWait(std::chrono::milliseconds(100));
    int depth = 0;
    double inner = -1;
    Signal holding, release;
    bool released = false;
    engine::setBusyHandler([&](const std::string &) {
        if (++depth == 1) {
            inner = suma(2); // waits too, asking again below
        } else if (!released) {
            release.send(); // both statements wait now: the other may commit
            released = true;
        }
        --depth;
        return true;
    });
    pid_t other = spawn([&] {
        engine::Transaction tx;
        engine::Database().execute("UPDATE \"" + table + "\" SET SUMA=SUMA+10");
        holding.send();
        release.wait();
        tx.commit();
        return 0;
    });
    holding.wait();
    EXPECT_EQ(suma(1), 11);
    EXPECT_EQ(inner, 15);
    EXPECT_EQ(suma(2), 15);
    EXPECT_EQ(waitFor(other), 0);
    engine::setBusyHandler({});
    engine::setLockWait(std::chrono::milliseconds(10000));
    engine::forgetCachedTables();
}

TEST(BusyTables, ThePersonDecidesWhetherToKeepWaitingForAnotherWorkstation)
{
    TempDir dir;
    engine::Database db;
    const std::string table = tableWithRows(db, dir / "Datorii.dbf", "SUMA DECIMAL(10,0)", "(1)");
    engine::setLockWait(std::chrono::milliseconds(100));
    ReleasingInteraction ui;
    storage::AskWhenTablesAreBusy ask(ui);
    for (bool keepWaiting : {false, true}) {
        SCOPED_TRACE(keepWaiting ? "keeps waiting" : "gives up");
        Signal holding, release;
        // Another workstation in a transaction on the table until it is let go.
        pid_t other = spawn([&] {
            engine::Transaction tx;
            engine::Database().execute("UPDATE \"" + table + "\" SET SUMA=SUMA+1");
            holding.send();
            release.wait();
            tx.commit();
            return 0;
        });
        holding.wait();
        ui.messages.clear();
        ui.answers.clear();
        ui.release = keepWaiting ? &release : nullptr;
        if (keepWaiting) {
            ui.answers.assign(50, storage::ResultDa);
            engine::ResultSet rs = db.query("SELECT SUMA FROM \"" + table + "\"");
            rs.first();
            EXPECT_EQ(rs.value(0).asNumber(), 3); // the other's commit, whole
        } else {
            ui.answers = {storage::ResultDa, storage::ResultNu};
            try {
                db.query("SELECT SUMA FROM \"" + table + "\"");
                ADD_FAILURE() << "read a table in the middle of another's transaction";
            } catch (const engine::Error &e) {
                EXPECT_EQ(std::string(e.what()), "Table is busy: " + table + " is being changed by another program");
            }
            EXPECT_EQ(ui.messages.size(), 2u);
            release.send();
        }
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_EQ(ui.messages[0].text, "Tabela Datorii.dbf este folosita de alt post de lucru.\rAsteptati in continuare?");
        EXPECT_EQ(waitFor(other), 0);
    }
    engine::setLockWait(std::chrono::milliseconds(10000));
    engine::forgetCachedTables();
}
