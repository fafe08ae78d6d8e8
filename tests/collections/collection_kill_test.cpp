// A collection stopped part way, by an error or by killing the process, leaves the
// household exactly as before or exactly as after, as the next process finds it.

#include "collections/collection.h"
#include "desk_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace kadrela::collections {
namespace {

using testing::day;

class CollectionKillTest : public testing::DeskFixture {
protected:
    void SetUp() override
    {
        DeskFixture::SetUp();
        addCode("Impozit pe cladiri", "07.02.01.01", "07.02.01.02");
        addCode("Amenzi", "35.02.50", "35.02.50");
        addGroup({.suma = 200, .rest = 150, .reduc = 20, .dator = 100, .major = 10});
        addGroup({.grupa = "Impozit pe teren intravilan", .suma = 100, .rest = 100, .reduc = 10});
        addClaimRow("Amenzi", 50, 0);
        addDebitRow("Impozit pe cladiri", "Cumparare", 100, "01.03.2013");
    }

    // The receipt of the worked group, the fine and the debit change on 15 May.
    void collect(const std::function<void(StoreStep)> &hook)
    {
        CollectionDesk desk(dataDir(), appDir(), 2013, {}, {"ADMIN", ""}, ui);
        desk.open(kIdgos, day("15.05.2013"));
        desk.setTaxAmount(0, 270);
        desk.setClaimAmount(0, 50);
        desk.setDebitAmount(0, desk.balance().debits[0].deplata);
        desk.onStoreStep(hook);
        ASSERT_TRUE(desk.operate());
        desk.confirm({.number = 41, .payer = "POP ION"});
    }

    static constexpr const char *kTables[] = {"SoldCalc.dbf", "Datorii.dbf", "Debit.dbf", "Chitante.dbf",
                                              "UndelSold.dbf", "UndelDat.dbf", "UndelDebit.dbf"};

    // The tables one collection writes, as text.
    std::string tablesOf(const std::filesystem::path &data) const
    {
        std::string out;
        for (const char *t : kTables) {
            auto rs = db.query("SELECT * FROM " + base::quoteSql(storage::tablePath(data, t)));
            out += t;
            for (rs.first(); !rs.eof(); rs.next()) {
                out += "\n";
                for (int c = 0; c < rs.columnCount(); ++c)
                    out += rs.text(rs.columnName(c)) + "|";
            }
            out += "\n";
        }
        return out;
    }
};

TEST_F(CollectionKillTest, StoppedAtEachStepLeavesBeforeOrAfter)
{
    if (testing::deskOnServer())
        GTEST_SKIP() << "copies the data folder's files back between kills; on a server the kill test of tests/server does this";
    const std::string before = tablesOf(dataDir());
    const testing::TempDir pristine;
    std::filesystem::copy(dataDir(), pristine.path(), std::filesystem::copy_options::recursive);
    // What "after" looks like: the collection run whole on the same data.
    collect({});
    const std::string after = tablesOf(dataDir());
    ASSERT_EQ(count("Chitante.dbf"), 3);
    ASSERT_EQ(ini().read("ADMIN", "CHIT"), "42");
    db.execute("DELETE FROM " + table("Jurnal.dbf"));

    // killed: the process dies at the step; failed: the step throws (a full disk there);
    // counter fails: the settings file cannot be written from that step on.
    enum class Stop { Killed, Failed, CounterFails };
    struct Case {
        StoreStep step;
        Stop stop;
        bool stored;
        const char *counter;
    };
    const Case cases[] = {
        {StoreStep::Snapshots, Stop::Failed, false, "41"}, {StoreStep::Balances, Stop::Failed, false, "41"},
        {StoreStep::Receipt, Stop::Failed, false, "41"},   {StoreStep::Snapshots, Stop::Killed, false, "41"},
        {StoreStep::Balances, Stop::Killed, false, "41"},  {StoreStep::Receipt, Stop::Killed, false, "41"},
        {StoreStep::Committed, Stop::Killed, true, "41"},  {StoreStep::Counter, Stop::Killed, true, "42"},
        {StoreStep::Committed, Stop::CounterFails, true, "41"},
    };
    const std::filesystem::path blockedIni = storage::settingsIniPath(dataDir()).string() + ".tmp";
    for (const auto &c : cases) {
        // Back to the start: the tables, the counter and the identifiers as they were.
        for (const char *t : kTables)
            std::filesystem::copy_file(pristine.path() / t, dataDir() / t,
                                       std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove_all(blockedIni);
        ini().write("ADMIN", "CHIT", "41");
        ini().write("SERVER", "IDANUL", "100");
        ini().write("SERVER", "IDCHIT", "500");
        ASSERT_EQ(tablesOf(dataDir()), before);
        ui.messages.clear();

        const char *how[] = {"killed", "failed", "counter unwritable"};
        const std::string what = std::string(how[int(c.stop)]) + " after step " + std::to_string(int(c.step));
        if (c.stop == Stop::Killed) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                collect([&](StoreStep s) {
                    if (s == c.step)
                        ::raise(SIGKILL);
                });
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << what;
        } else if (c.stop == Stop::Failed) {
            EXPECT_THROW(collect([&](StoreStep s) {
                             if (s == c.step)
                                 throw std::runtime_error("disk full");
                         }),
                         std::runtime_error)
                << what;
        } else {
            // A folder where the settings file's new copy goes: its write fails.
            collect([&](StoreStep s) {
                if (s == c.step)
                    std::filesystem::create_directory(blockedIni);
            });
            ASSERT_EQ(ui.messages.size(), 1u) << what;
            EXPECT_EQ(ui.messages[0].kind, storage::KindWarning);
            EXPECT_EQ(ui.messages[0].text.rfind("Documentul a fost memorat cu numarul 41, dar contorul numerelor nu a "
                                                "putut fi mutat:\rCannot write ",
                                                0),
                      0u)
                << ui.messages[0].text;
            std::filesystem::remove_all(blockedIni);
        }
        EXPECT_EQ(tablesOf(dataDir()), c.stored ? after : before) << what;
        EXPECT_EQ(ini().read("ADMIN", "CHIT"), c.counter) << what;
        // A counter left behind never blocks the collector: the next receipt steps over.
        EXPECT_EQ(collectorNextNumber(dataDir(), "ADMIN"), c.stored ? 42 : 41) << what;
        // The audit row stands or falls with the document.
        EXPECT_EQ(count("Jurnal.dbf", "OPERATIE=\"Memorare document\""), c.stored ? 1 : 0) << what;
        db.execute("DELETE FROM " + table("Jurnal.dbf"));
    }
}

TEST_F(CollectionKillTest, TwoWorkstationsNeverStoreTheSameReceiptNumber)
{
    // Two processes of the same collector, each taking receipts of 1 leu on its own household.
    addHousehold(8, "FIZICA", "NU");
    addGroup({.suma = 500, .rest = 500}, 8);
    constexpr int kEach = 6;
    pid_t children[2];
    for (int w = 0; w < 2; ++w) {
        children[w] = ::fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0) {
            int failures = 0;
            for (int i = 0; i < kEach; ++i) {
                try {
                    CollectionDesk desk(dataDir(), appDir() / std::to_string(w), 2013, {}, {"ADMIN", ""}, ui);
                    desk.open(w == 0 ? kIdgos : 8, day("15.05.2013"));
                    desk.setTaxAmount(0, 1); // "Impozit pe cladiri", which has its budget code
                    const auto *doc = desk.operate();
                    if (!doc || !desk.confirm({.number = doc->number, .payer = "X"}))
                        ++failures;
                } catch (const std::exception &) {
                    ++failures;
                }
            }
            ::_exit(failures);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // The number shown is only proposed: every receipt is stored, under the next free number.
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    const int64_t stored = number("SELECT COUNT(*) FROM " + table("Chitante.dbf"));
    EXPECT_EQ(stored, 2 * kEach);
    EXPECT_EQ(number("SELECT COUNT(DISTINCT NR) FROM " + table("Chitante.dbf")), stored);
    EXPECT_EQ(number("SELECT MAX(NR) FROM " + table("Chitante.dbf")), 40 + stored);
    EXPECT_EQ(ini().read("ADMIN", "CHIT"), std::to_string(41 + stored));
}

TEST_F(CollectionKillTest, HouseholdOpenAtAnotherWorkstationIsRefused)
{
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other workstation: the desk open on the household until told to close.
        CollectionDesk desk(dataDir(), appDir() / "other", 2013, {}, {"ADMIN", ""}, ui);
        const bool opened = desk.open(kIdgos, day("15.05.2013"));
        char c = opened ? '1' : '0';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    {
        CollectionDesk desk(dataDir(), appDir(), 2013, {}, {"ADMIN", ""}, ui);
        EXPECT_FALSE(desk.open(kIdgos, day("15.05.2013")));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, "Rolul 7 este deschis la alt post de lucru!");
        // Looking at the balance without operating needs no lock.
        EXPECT_TRUE(desk.open(kIdgos, day("15.05.2013"), false));
    }
    (void)!::write(done[1], &c, 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Closed there: it opens here.
    CollectionDesk desk(dataDir(), appDir(), 2013, {}, {"ADMIN", ""}, ui);
    EXPECT_TRUE(desk.open(kIdgos, day("15.05.2013")));
}

} // namespace
} // namespace kadrela::collections
