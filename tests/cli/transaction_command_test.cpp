// Transactions from the command line: a script as one unit, a process killed inside its
// commit, the audit journal, and two workstations transferring the same households.

#include "run_cli.h"

#include "storage/household_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using kadrela::testing::CliRun;
using kadrela::testing::runCli;
using kadrela::testing::TempDir;

std::string q(const std::string &path)
{
    return "\"" + path + "\"";
}

class ScriptTransactions : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream s(dir / "setup.sql");
        s << "CREATE TABLE " << q(a) << " (ID DECIMAL(5,0), SUMA DECIMAL(10,2));\n"
          << "CREATE TABLE " << q(b) << " (ID DECIMAL(5,0), SUMA DECIMAL(10,2));\n"
          << "CREATE TABLE " << q(c) << " (ID DECIMAL(5,0), SUMA DECIMAL(10,2));\n";
        for (int i = 1; i <= 5; ++i)
            s << "INSERT INTO " << q(a) << " VALUES (" << i << ", 100);\n";
        s.close();
        ASSERT_EQ(runCli(dir, "sql -f setup.sql").exitCode, 0);
    }

    // Moves 10 from each row of A to a new row of B, logs it in C.
    void writeScript(const std::string &name, const std::string &middle, const std::string &end)
    {
        std::ofstream s(dir / name);
        s << "BEGIN TRANSACTION;\n"
          << "INSERT INTO " << q(b) << " SELECT ID, 10 FROM " << q(a) << ";\n"
          << "UPDATE " << q(a) << " SET SUMA=SUMA-10;\n"
          << middle << "INSERT INTO " << q(c) << " VALUES (1, 50);\n"
          << "DELETE FROM " << q(a) << " WHERE ID=5;\n"
          << end;
    }

    std::string sqlTotals()
    {
        return runCli(dir, "sql 'SELECT SUM(SUMA) AS S, COUNT(*) AS N FROM " + q(a) + "'").out
            + runCli(dir, "sql 'SELECT COUNT(*) AS N FROM " + q(b) + "'").out
            + runCli(dir, "sql 'SELECT COUNT(*) AS N FROM " + q(c) + "'").out;
    }

    TempDir dir;
    std::string a = (dir / "A.dbf").string();
    std::string b = (dir / "B.dbf").string();
    std::string c = (dir / "C.dbf").string();
    const std::string nothing = "S\tN\n500\t5\nN\n0\nN\n0\n";
    const std::string all = "S\tN\n360\t4\nN\n5\nN\n1\n";
};

} // namespace

TEST_F(ScriptTransactions, AStatementAfterACommitSyncsTheTableBeforeWritingIt)
{
    // A commit syncs only its journal; a power cut is made good from the journal's entries,
    // which start from the table as it was last synced. A statement outside a transaction
    // is in no journal, so it must sync the table before it writes over a commit's records:
    // strace's order of the syncs and writes of A.dbf shows it.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's leak check does not run under strace";
#endif
    // A machine without strace was not set up (scripts/setup installs it): that fails. One
    // that refuses to let it trace (no ptrace in a container) cannot show the order.
    ASSERT_EQ(std::system("command -v strace >/dev/null 2>&1"), 0) << "strace is missing; scripts/setup installs it";
    if (std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot trace programs here";
    std::ofstream(dir / "mixed.sql") << "BEGIN TRANSACTION;\nUPDATE " << q(a) << " SET SUMA=SUMA-1 WHERE ID=2;\nCOMMIT;\n"
                                     << "UPDATE " << q(a) << " SET SUMA=SUMA-2 WHERE ID=2;\n";
    const std::string trace = (dir / "trace.txt").string();
    const CliRun run =
        runCli(dir, "sql -f mixed.sql", "strace -f -qq -y -o '" + trace + "' -e trace=fdatasync,fsync,pwrite64,write ");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Between the commit's write of record 2 (99.00) and the statement's (97.00), A.dbf is
    // synced.
    std::string order; // A.dbf's calls: 'C' the commit's record, 'S' a sync, 'T' the statement's record
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("/A.dbf>") == std::string::npos)
            continue;
        if (line.find("sync(") != std::string::npos)
            order += 'S';
        else if (line.find("99.00\"") != std::string::npos)
            order += 'C';
        else if (line.find("97.00\"") != std::string::npos)
            order += 'T';
    }
    const size_t commit = order.find('C'), statement = order.find('T');
    ASSERT_NE(commit, std::string::npos) << order;
    ASSERT_NE(statement, std::string::npos) << order;
    EXPECT_NE(order.substr(commit, statement - commit).find('S'), std::string::npos) << order;
    EXPECT_EQ(sqlTotals(), "S\tN\n497\t5\nN\n0\nN\n0\n");
}

TEST_F(ScriptTransactions, AScriptIsOneUnit)
{
    struct Case {
        const char *name;
        std::string middle, end;
        int exitCode;
        bool applied;
        std::string error;
    } cases[] = {
        {"committed", "", "COMMIT;\n", 0, true, ""},
        {"rolled back", "", "ROLLBACK;\n", 0, false, ""},
        {"failing statement", "UPDATE " + q(b) + " SET NOSUCH=1;\n", "COMMIT;\n", 1, false, "Invalid field name"},
        {"value too wide", "INSERT INTO " + q(c) + " VALUES (123456, 1);\n", "COMMIT;\n", 1, false, ""},
        {"no COMMIT", "", "", 1, false, "without COMMIT"},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        for (const auto &f : {a, b, c})
            std::filesystem::remove(f);
        SetUp(); // fresh tables
        writeScript("tx.sql", t.middle, t.end);
        const CliRun r = runCli(dir, "sql -f tx.sql");
        EXPECT_EQ(r.exitCode, t.exitCode) << r.err;
        EXPECT_NE(r.err.find(t.error), std::string::npos) << r.err;
        EXPECT_EQ(sqlTotals(), t.applied ? all : nothing);
    }
}

TEST_F(ScriptTransactions, KilledAtEachStepOfItsCommitTheNextProcessSeesAllOrNothing)
{
    writeScript("tx.sql", "", "COMMIT;\n");
    const auto copy = [&](const std::string &suffix, bool back) {
        for (const auto &f : {a, b, c}) {
            if (back)
                std::filesystem::copy_file(f + suffix, f, std::filesystem::copy_options::overwrite_existing);
            else
                std::filesystem::copy_file(f, f + suffix, std::filesystem::copy_options::overwrite_existing);
        }
    };
    copy(".orig", false);
    int step = 1;
    for (;; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        ::setenv("KADRELA_CRASH_AFTER", std::to_string(step).c_str(), 1);
        const CliRun r = runCli(dir, "sql -f tx.sql");
        ::unsetenv("KADRELA_CRASH_AFTER");
        ASSERT_TRUE(r.exitCode == 86 || r.exitCode == 0) << r.exitCode << r.err;
        const std::string seen = sqlTotals();
        EXPECT_TRUE(seen == nothing || seen == all) << seen;
        // Debian's dbfread reads every table cleanly, with the counts the engine gives.
        std::ofstream py(dir / "check.py");
        py << "import dbfread\n";
        for (const auto &f : {a, b, c})
            py << "print(len(list(dbfread.DBF('" << f << "'))))\n";
        py.close();
        const std::string counts = kadrela::testing::processOutput("/usr/bin/python3 '" + (dir / "check.py").string() + "' 2>&1");
        EXPECT_EQ(counts, seen == all ? "4\n5\n1\n" : "5\n0\n0\n");
        if (r.exitCode == 0)
            break;
        copy(".orig", true);
    }
    EXPECT_GT(step, 10);
}

class HomeFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(cli("init").exitCode, 0);
        ASSERT_EQ(cli("demo --households 12 --seed 5").exitCode, 0);
    }
    CliRun cli(const std::string &args) { return runCli(dir, "--home '" + dir.path().string() + "' " + args); }
    std::string datorii() { return (dir / "Data" / "Datorii.dbf").string(); }
    std::string count(const std::string &where)
    {
        return cli("sql 'SELECT COUNT(*) AS N, SUM(SUMA) AS S FROM " + q(datorii()) + where + "'").out;
    }
    TempDir dir;
};

TEST(Workstations, ThreeTransferringAFreshTownAtOnceWriteEachRowOnce)
{
    // The attack: the first transfer of a town (rows inserted, not compared) run by three
    // processes at the same moment, for one household and for all. The rows must be those
    // of a single transfer of the same town.
    auto town = [](const TempDir &dir) {
        const std::string home = "--home '" + dir.path().string() + "' ";
        EXPECT_EQ(runCli(dir, home + "init").exitCode, 0);
        EXPECT_EQ(runCli(dir, home + "demo --households 60 --seed 5").exitCode, 0);
        return home;
    };
    auto count = [](const TempDir &dir, const std::string &where) {
        return runCli(dir, "sql 'SELECT COUNT(*) AS N, SUM(SUMA) AS S FROM "
                               + q((dir / "Data" / "Datorii.dbf").string()) + where + "'")
            .out;
    };
    for (const auto &[what, where] : {std::pair<std::string, std::string>{"--household 1", " WHERE IDGOS=1"},
                                      {"--all", ""}}) {
        SCOPED_TRACE(what);
        TempDir once, attacked;
        ASSERT_EQ(runCli(once, town(once) + "transfer " + what).exitCode, 0);
        const std::string cmd = std::string(KADRELA_CLI) + " " + town(attacked) + "transfer " + what + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(("(" + cmd + " & " + cmd + " & " + cmd + " & wait)").c_str()), 0);
        EXPECT_EQ(count(attacked, where), count(once, where));
    }
}

TEST_F(HomeFolder, JournalListsTheChangesWithItsFilters)
{
    ASSERT_EQ(cli("transfer --household 3").exitCode, 0);
    ASSERT_EQ(cli("transfer --all").exitCode, 0);
    const CliRun all = cli("journal");
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(all.out.rfind("DATA\tORA\tPOST\tUTILIZ\tOPERATIE\tIDGOS\tSATUL\tROL\tSERIA\tNR\tSUMA\tDETALII\n", 0), 0u)
        << all.out;
    EXPECT_NE(all.out.find("Transfer in plata\t3\t"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("Toate localitatile: 12 adaugate, 0 respinse"), std::string::npos) << all.out;
    const CliRun three = cli("journal --household 3");
    EXPECT_EQ(std::count(three.out.begin(), three.out.end(), '\n'), 2) << three.out;
    const std::string future = cli("journal --from 01.01.2999").out;
    EXPECT_EQ(std::count(future.begin(), future.end(), '\n'), 1);
    EXPECT_EQ(cli("journal --to 01.01.2000").out.find("Transfer"), std::string::npos);
    EXPECT_EQ(cli("journal --from 31.02.2020").exitCode, 2);
    EXPECT_EQ(cli("journal --household x").exitCode, 2);
}

TEST_F(HomeFolder, TransferOfAllFailsWhileAHouseholdIsOpenElsewhere)
{
    const std::string rol = cli("sql 'SELECT ROL FROM " + q((dir / "Data" / "Gospodar.dbf").string()) + " WHERE IDGOS=3'").out;
    const std::string roll = rol.substr(rol.find('\n') + 1, rol.find('\n', rol.find('\n') + 1) - rol.find('\n') - 1);
    {
        // Another workstation has household 3 open: the run does the rest and says so.
        kadrela::storage::HouseholdLock open(dir / "Data", 3, roll);
        const CliRun run = cli("transfer --all");
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(run.out.find("accepted: 11\n"), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(kadrela::storage::householdBusyMessage(roll)), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("left out, open at another workstation: 1"), std::string::npos) << run.err;
        EXPECT_EQ(count(" WHERE IDGOS=3"), "N\tS\n0\t\n");
        const CliRun one = cli("transfer --household 3");
        EXPECT_NE(one.out.find("accepted: 0\nrejected: 1\n"), std::string::npos) << one.out;
    }
    const CliRun again = cli("transfer --all");
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(count(" WHERE IDGOS=3"), "N\tS\n0\t\n");
}

TEST_F(HomeFolder, StartUpReportsAJournalItCannotApplyAndLeavesIt)
{
    const auto journal = dir / "Data" / ".kadrela-0-1-1.journal";
    std::ofstream(journal) << "KDRLJRN2 written by hand";
    const CliRun run = cli("init");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("transaction journal left alone: The transaction journal is damaged"), std::string::npos)
        << run.out;
    EXPECT_TRUE(std::filesystem::exists(journal));
    EXPECT_EQ(cli("transfer --household 3").exitCode, 0); // tables without a flag are read and written as ever
}

TEST(MovedDataFolder, ACollectionKilledInItsCommitIsFinishedByTheNextStartFromAnotherPath)
{
    // Workstation A dies inside a receipt's commit, once its journal entry is on disk;
    // workstation B reaches the same folder by another path (here the folder moved) and
    // starts: the receipt and its payments are there together, as a whole collection
    // leaves them (made in a copy of the folder), and the next receipt follows.
    namespace fs = std::filesystem;
    TempDir dir;
    ::setenv("KADRELA_REGISTRY", (dir / "registry.ini").c_str(), 1);
    const fs::path seenByA = dir / "A", seenByB = dir / "B";
    fs::create_directories(seenByA);
    auto cli = [&](const fs::path &home, const std::string &args) {
        return runCli(dir, "--home '" + home.string() + "' " + args);
    };
    ASSERT_EQ(cli(seenByA, "init").exitCode, 0);
    const std::string data = (seenByA / "Data").string();
    for (const std::string &statement :
         {"INSERT INTO \"" + data + "/Gospodar.dbf\" (IDGOS, SATUL, ROL, NUMEP, TIP, NOTAX) VALUES (7, \"DEALU\", \"12\", \"POP ION\", \"FIZICA\", \"NU\")",
          "INSERT INTO \"" + data + "/SoldCalc.dbf\" (IDRES, IDGOS, SATUL, ROL, GRUPA, SUMA, REST, REDUC, DATOR, MAJOR) VALUES (31, 7, \"DEALU\", \"12\", \"Impozit pe cladiri\", 200, 150, 20, 100, 10)",
          "UPDATE \"" + data + "/CODCL.dbf\" SET CODCLF=\"07.02.01\", CODCLJ=\"07.02.02\""})
        ASSERT_EQ(cli(seenByA, "sql " + kadrela::testing::shellQuoted(statement)).exitCode, 0) << statement;
    auto books = [&](const fs::path &home) {
        std::string out;
        for (const char *table : {"Chitante.dbf", "SoldCalc.dbf", "Datorii.dbf"})
            out += cli(home, "sql 'SELECT * FROM \"" + (home / "Data" / table).string() + "\"'").out;
        return out;
    };
    const std::string before = books(seenByA);
    const fs::path copy = dir / "C";
    fs::copy(seenByA, copy, fs::copy_options::recursive);
    ASSERT_EQ(cli(copy, "--today 15.05.2013 collect --household 7 --pay 'Impozit pe cladiri=40'").exitCode, 0);
    const std::string after = books(copy);
    ASSERT_NE(after, before);
    ::setenv("KADRELA_CRASH_AFTER", "12", 1);
    const CliRun killed = cli(seenByA, "--today 15.05.2013 collect --household 7 --pay 'Impozit pe cladiri=40'");
    ::unsetenv("KADRELA_CRASH_AFTER");
    ASSERT_EQ(killed.exitCode, 86) << killed.err;
    auto journals = [](const fs::path &folder) {
        int n = 0;
        for (const auto &e : fs::directory_iterator(folder))
            n += e.path().filename().string().find(".journal") != std::string::npos;
        return n;
    };
    ASSERT_GT(journals(seenByA / "Data"), 0); // killed inside the commit

    fs::rename(seenByA, seenByB);
    const CliRun start = cli(seenByB, "init");
    EXPECT_EQ(start.exitCode, 0) << start.err;
    EXPECT_NE(start.out.find("interrupted transactions recovered: 1"), std::string::npos) << start.out;
    EXPECT_EQ(journals(seenByB / "Data"), 0);
    EXPECT_EQ(books(seenByB), after);
    const CliRun next = cli(seenByB, "--today 15.05.2013 collect --household 7 --pay 'Impozit pe cladiri=40'");
    EXPECT_EQ(next.exitCode, 0) << next.err;
    ::unsetenv("KADRELA_REGISTRY");
}
