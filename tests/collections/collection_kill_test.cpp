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
    const std::string before = tablesOf(dataDir());
    const testing::TempDir pristine;
    std::filesystem::copy(dataDir(), pristine.path(), std::filesystem::copy_options::recursive);
    // What "after" looks like: the collection run whole on the same data.
    collect({});
    const std::string after = tablesOf(dataDir());
    ASSERT_EQ(count("Chitante.dbf"), 3);
    ASSERT_EQ(ini().read("ADMIN", "CHIT"), "42");

    struct Case {
        StoreStep step;
        bool kill; // else an error is thrown at that step
        bool stored;
        const char *counter;
    };
    const Case cases[] = {
        {StoreStep::Snapshots, false, false, "41"}, {StoreStep::Balances, false, false, "41"},
        {StoreStep::Receipt, false, false, "41"},   {StoreStep::Snapshots, true, false, "41"},
        {StoreStep::Balances, true, false, "41"},   {StoreStep::Receipt, true, false, "41"},
        {StoreStep::Committed, true, true, "41"},   {StoreStep::Counter, true, true, "42"},
    };
    for (const auto &c : cases) {
        // Back to the start: the tables, the counter and the identifiers as they were.
        for (const char *t : kTables)
            std::filesystem::copy_file(pristine.path() / t, dataDir() / t,
                                       std::filesystem::copy_options::overwrite_existing);
        ini().write("ADMIN", "CHIT", "41");
        ini().write("SERVER", "IDANUL", "100");
        ini().write("SERVER", "IDCHIT", "500");
        ASSERT_EQ(tablesOf(dataDir()), before);

        const std::string what = std::string(c.kill ? "killed" : "failed") + " after step " + std::to_string(int(c.step));
        if (c.kill) {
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
        } else {
            EXPECT_THROW(collect([&](StoreStep s) {
                             if (s == c.step)
                                 throw std::runtime_error("disk full");
                         }),
                         std::runtime_error)
                << what;
        }
        EXPECT_EQ(tablesOf(dataDir()), c.stored ? after : before) << what;
        EXPECT_EQ(ini().read("ADMIN", "CHIT"), c.counter) << what;
    }
}

} // namespace
} // namespace kadrela::collections
