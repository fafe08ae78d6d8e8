// The cashier's desk on the command line: majorare, balance and collect on a data folder
// made by init.

#include "base/file_lock.h"
#include "base/ini_file.h"
#include "storage/document_numbers.h"
#include "run_cli.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kadrela::testing::runCli;

class DeskCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("KADRELA_REGISTRY", (dir / "registry.ini").c_str(), 1);
        ASSERT_EQ(cli("init").exitCode, 0);
        const std::string data = (dir / "Data").string();
        sql("INSERT INTO \"" + data + "/Gospodar.dbf\" (IDGOS, SATUL, ROL, NUMEP, TIP, NOTAX) VALUES (7, \"DEALU\", \"12\", \"POP ION\", \"FIZICA\", \"NU\")");
        sql("INSERT INTO \"" + data + "/SoldCalc.dbf\" (IDRES, IDGOS, SATUL, ROL, GRUPA, SUMA, REST, REDUC, DATOR, MAJOR) VALUES (31, 7, \"DEALU\", \"12\", \"Impozit pe cladiri\", 200, 150, 20, 100, 10)");
        sql("INSERT INTO \"" + data + "/SoldCalc.dbf\" (IDRES, IDGOS, SATUL, ROL, GRUPA, SUMA, REST, DEPOZ) VALUES (32, 7, \"DEALU\", \"12\", \"Impozit pe teren intravilan\", 0, 0, 50)");
        sql("UPDATE \"" + data + "/CODCL.dbf\" SET CODCLF=\"07.02.01\", CODCLJ=\"07.02.02\"");
    }

    kadrela::testing::CliRun cli(const std::string &args) { return runCli(dir, "--home '" + dir.path().string() + "' " + args); }
    void sql(const std::string &statement)
    {
        ASSERT_EQ(cli("sql " + kadrela::testing::shellQuoted(statement)).exitCode, 0) << statement;
    }
    std::string receipts() { return cli("sql 'SELECT TIP, NR, GRUPA, TOTAL FROM \"" + (dir / "Data").string() + "/Chitante.dbf\"'").out; }

    kadrela::testing::TempDir dir;
};

TEST_F(DeskCommandsTest, MajorarePrintsTheIncrease)
{
    EXPECT_EQ(cli("majorare 1000 31.03.2013 02.05.2013").out, "40\n");
    EXPECT_EQ(cli("majorare 1000 31.03.2013 02.05.2013 --suppressed").out, "0\n");
    EXPECT_EQ(cli("majorare 1000 31.03.2013 2.5.13").exitCode, 2);
}

TEST_F(DeskCommandsTest, BalanceOnTheCalculationDate)
{
    const auto run = cli("--today 15.03.2013 balance --household 7");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "Impozite\n"
              "IDRES\tGRUPA\tSUMA\tREST\tREDUC\tSCUTIRE\tDATOR\tDEPOZ\tMAJOR\tTIP\tCUR1\tRAM1\tMAJOR1\tRED1\tSCUT1\tDEPLATA\tACHITAT\n"
              "31\tImpozit pe cladiri\t200\t150\t20\t0\t100\t0\t10\t\t130\t100\t14\t20\t0\t244\t0\n"
              "32\tImpozit pe teren intravilan\t0\t0\t0\t0\t0\t50\t0\t\t0\t-50\t0\t0\t0\t-50\t0\n"
              "Taxe\n"
              "IDDAT\tGRUPA\tDENUM\tDOCJUS\tNR\tTIP\tSUMA\tSUMA2\tRESTINI\tREST\tREDUC\tDINDATA\tCUR1\tREST1\tDEPLATA\tACHITAT\n"
              "Debite\n"
              "IDDEB\tGRUPA\tDOCJUS\tDENUM\tNR\tCATEG\tDINDATA\tPENDATA\tSUMAINI\tSUMAC\tMAJOR\tDEPLATA\tACHITAT\n"
              "Total datorie\t194\n");
    EXPECT_NE(cli("balance --household 7 --date 15.10.2013").out.find("Total datorie\t237\n"), std::string::npos);
    EXPECT_EQ(cli("balance --household 99").exitCode, 1);
}

TEST_F(DeskCommandsTest, CollectStoresOrRefusesWhole)
{
    // Not closing to 0: refused, nothing stored.
    auto run = cli("--today 15.05.2013 collect --household 7 --pay 'Impozit pe cladiri=40' --pay 'Impozit pe teren intravilan=-50' --number 3");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Nota contabila nu se inchide cu 0!"), std::string::npos) << run.err;
    EXPECT_EQ(receipts(), "TIP\tNR\tGRUPA\tTOTAL\n");
    // A transfer is a receipt paid by bank: on a payment order it is a usage error.
    run = cli("--today 15.05.2013 collect --household 7 --pay 'Impozit pe teren intravilan=-50' --number 3 --virament");
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(receipts(), "TIP\tNR\tGRUPA\tTOTAL\n");

    // An accounting note moves the credit to the worked group: 42 of arrears, 3 of this
    // year's increase on them and 5 of the carried increases; then a receipt pays the rest,
    // 220 (58 + 5 + 5 on arrears, 150 + 2 current), with its increases of this year booked
    // as current.
    run = cli("--today 15.05.2013 collect --household 7 --pay 'Impozit pe cladiri=50' --pay 'Impozit pe teren intravilan=-50' --number 3");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(cli("--today 15.05.2013 balance --household 7").out.find("Total datorie\t220\n"), std::string::npos);
    run = cli("--today 15.05.2013 --user ADMIN collect --household 7 --pay 'Impozit pe cladiri=220' --payer 'ANA  POP'"
              " --detail 'Impozit pe cladiri:MAJOR=0' --detail 'Impozit pe cladiri:CURENT=157'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\tANA POP\tADMIN\t\t58\t5\t0\t157\t0\t0\t220\tC\n"), std::string::npos) << run.out;
    EXPECT_EQ(receipts(), "TIP\tNR\tGRUPA\tTOTAL\n"
                          "N\t3\tImpozit pe cladiri\t50\n"
                          "N\t3\tImpozit pe teren intravilan\t-50\n"
                          "C\t1\tImpozit pe cladiri\t220\n");
    EXPECT_NE(cli("--today 15.05.2013 balance --household 7").out.find("Total datorie\t0\n"), std::string::npos);

    // A payment line that is not in the balance is refused.
    run = cli("--today 15.05.2013 collect --household 7 --pay 'Taxa pe nimic=5'");
    EXPECT_EQ(run.exitCode, 1);
}

// Eight workstations, each its own application folder over one shared data folder, one
// collector, eight households at the same moment: every receipt is stored, the numbers
// follow on without a gap or a repeat and the collector's counter ends past them.
TEST_F(DeskCommandsTest, EightWorkstationsOfOneCollectorStoreEightReceipts)
{
    constexpr int kStations = 8;
    const std::string data = (dir / "Data").string();
    for (int w = 0; w < kStations; ++w) {
        const std::string id = std::to_string(101 + w);
        sql("INSERT INTO \"" + data + "/Gospodar.dbf\" (IDGOS, SATUL, ROL, NUMEP, TIP, NOTAX) VALUES (" + id
            + ", \"DEALU\", \"" + id + "\", \"POP ION\", \"FIZICA\", \"NU\")");
        sql("INSERT INTO \"" + data + "/SoldCalc.dbf\" (IDRES, IDGOS, SATUL, ROL, GRUPA, SUMA, REST) VALUES (" + id
            + "0, " + id + ", \"DEALU\", \"" + id + "\", \"Impozit pe cladiri\", 300, 300)");
        const auto home = dir / ("post" + std::to_string(w));
        std::filesystem::create_directories(home);
        std::filesystem::create_directory_symlink(dir / "Data", home / "Data");
    }
    // Every program waits for the same signal, then collects.
    const auto go = dir / "go";
    std::string script;
    for (int w = 0; w < kStations; ++w)
        script += "(while [ ! -e '" + go.string() + "' ]; do sleep 0.01; done; " + KADRELA_CLI + " --home '"
                  + (dir / ("post" + std::to_string(w))).string() + "' --today 15.05.2013 collect --household "
                  + std::to_string(101 + w) + " --pay 'Impozit pe cladiri=" + std::to_string(10 + w)
                  + "' >/dev/null 2>'" + (dir / ("err" + std::to_string(w))).string() + "' || echo FAIL " + std::to_string(w)
                  + ") & ";
    script += "sleep 0.2; touch '" + go.string() + "'; wait";
    const std::string failures = dir.path().string() + "/failures";
    ASSERT_EQ(std::system(("{ " + script + "; } >'" + failures + "' 2>&1").c_str()), 0);
    std::string failed;
    for (int w = 0; w < kStations; ++w)
        if (FILE *f = std::fopen((dir / ("err" + std::to_string(w))).c_str(), "rb")) {
            char buffer[512];
            const size_t n = std::fread(buffer, 1, sizeof buffer, f);
            failed.append(buffer, n);
            std::fclose(f);
        }
    EXPECT_EQ(failed, "");

    const auto out = cli("sql 'SELECT NR, IDGOS, TOTAL FROM \"" + data + "/Chitante.dbf\" ORDER BY NR'").out;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line); // the column names
    std::vector<int> numbers;
    std::set<int> households;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        int nr = 0, idgos = 0, total = 0;
        fields >> nr >> idgos >> total;
        numbers.push_back(nr);
        households.insert(idgos);
        EXPECT_EQ(total, 10 + idgos - 101) << line;
    }
    ASSERT_EQ(numbers.size(), static_cast<size_t>(kStations)) << out;
    EXPECT_EQ(households.size(), static_cast<size_t>(kStations)) << out;
    for (int i = 0; i < kStations; ++i)
        EXPECT_EQ(numbers[static_cast<size_t>(i)], i + 1) << out;
    EXPECT_EQ(kadrela::base::IniFile(dir / "Data" / "Kadrela.set").read("ADMIN", "CHIT"), "9");
}

// Under the administration lock every writing command of the desk, the register and the
// numbered documents is refused, exits 1 and leaves the data folder as it was; the reading ones
// still work.
TEST_F(DeskCommandsTest, AdministrationLockRefusesEveryWritingCommand)
{
    ASSERT_EQ(cli("--today 15.05.2013 collect --household 7 --pay 'Impozit pe cladiri=10'").exitCode, 0);
    const auto added = cli("cashbook add --date 15.05.2013 --docjus 'Depunere banca' --out 10");
    ASSERT_EQ(added.exitCode, 0) << added.err;
    const std::string idrc = added.out.substr(0, added.out.find('\n'));
    const auto ids = cli("sql 'SELECT IDCHIT FROM \"" + (dir / "Data").string() + "/Chitante.dbf\"'").out;
    const std::string idchit = ids.substr(ids.find('\n') + 1, ids.size() - ids.find('\n') - 2);
    kadrela::base::IniFile(dir / "Data" / "Kadrela.set").write("SERVER", "ADMINBLOCAT", "da");

    // Every file of the data folder as it stands, but the locks' own and the index files (a
    // reader writes a table's index anew when it finds it out of date).
    const auto contents = [&] {
        std::map<std::string, std::string> out;
        for (const auto &e : std::filesystem::directory_iterator(dir / "Data")) {
            if (!e.is_regular_file() || e.path().filename().string().rfind(".kadrela", 0) == 0
                || e.path().extension() == ".kix")
                continue;
            std::ifstream in(e.path(), std::ios::binary);
            out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return out;
    };
    const auto before = contents();
    const std::string writing[] = {
        "--today 15.05.2013 collect --household 7 --pay 'Impozit pe cladiri=20'",
        "--today 15.05.2013 collect --household 7 --pay 'Impozit pe teren intravilan=-50'",
        "nodebit --kind incasare --name 'POPA DAN' --address X --line 'Salubritate=5'",
        "nodebit --kind plata --name 'POPA DAN' --address X --line 'Salubritate=5'",
        "--answer DA history cancel " + idchit,
        "history renumber " + idchit + " --series X --number 5",
        "--answer DA history delete " + idchit,
        "cashbook add --date 15.05.2013 --docjus 'Depunere banca' --out 20",
        "cashbook modify " + idrc + " --date 15.05.2013 --docjus 'Depunere banca' --out 30",
        "--answer DA cashbook delete " + idrc,
        "certificate --household 7",
        "summons issue --household 7",
        "confirm add --household 7",
        "confirm number 50",
        "debit add --household 7 --group 'Impozit pe cladiri' --categ Majorare --date 15.05.2013 --amount 5",
        "claim add --household 7 --group Salubritate --current 5",
        "page set --household 7 --page 7 LIN3=4",
        "ra import missing.rg1",
        "ra auto",
    };
    for (const auto &command : writing) {
        const auto run = cli(command);
        EXPECT_EQ(run.exitCode, 1) << command << "\n" << run.out << run.err;
        EXPECT_NE((run.out + run.err).find("Nu puteti modifica !"), std::string::npos) << command << "\n" << run.err;
        const auto after = contents();
        for (const auto &[name, bytes] : after)
            EXPECT_TRUE(before.count(name) && before.at(name) == bytes) << command << " wrote " << name;
        EXPECT_EQ(after.size(), before.size()) << command << " changed the data folder's files";
    }
    EXPECT_EQ(cli("--today 15.05.2013 balance --household 7").exitCode, 0);
    EXPECT_EQ(cli("history list --household 7").exitCode, 0);
}

// Eight programs on one application folder reckon the balance at the same moment: each
// works in working tables of its own, so every one prints the whole balance.
TEST_F(DeskCommandsTest, ProgramsOnOneApplicationFolderKeepTheirOwnWorkingTables)
{
    const auto expected = cli("--today 15.03.2013 balance --household 7");
    ASSERT_EQ(expected.exitCode, 0) << expected.err;
    constexpr int kPrograms = 8;
    const auto go = dir / "go";
    std::string script;
    for (int p = 0; p < kPrograms; ++p) {
        const std::string out = (dir / ("out" + std::to_string(p))).string();
        script += "(while [ ! -e '" + go.string() + "' ]; do sleep 0.01; done; for i in 1 2 3; do " + KADRELA_CLI
                  + " --home '" + dir.path().string() + "' --today 15.03.2013 balance --household 7 >'" + out
                  + "'.$i 2>&1 || echo FAIL >>'" + out + "'.$i; done) & ";
    }
    script += "sleep 0.2; touch '" + go.string() + "'; wait";
    ASSERT_EQ(std::system(("{ " + script + "; } >/dev/null 2>&1").c_str()), 0);
    for (int p = 0; p < kPrograms; ++p)
        for (int i = 1; i <= 3; ++i) {
            std::ifstream in(dir / ("out" + std::to_string(p) + "." + std::to_string(i)));
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            EXPECT_EQ(text, expected.out) << "program " << p << ", run " << i;
        }
    // The working tables went with their programs.
    for (const auto &e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(e.path().extension(), ".dbf") << e.path();
}

// The address sanitizer writes for itself (it probes memory through a pipe) and its leak
// check does not work under strace, so a write made to fail by number would hit its calls as
// well as the program's: such a build only gets the kills.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kBuiltWithAddressSanitizer = true;
#else
constexpr bool kBuiltWithAddressSanitizer = false;
#endif

// What a fault does to one operation of the desk or the year: killed after every step of its
// commits (KADRELA_CRASH_AFTER), or one of its writes failing (strace makes the Nth call of
// one writing system call fail with EIO, for every call a clean run makes). The operation
// must stand whole or not at all in the next process, a failure said as a failure and a
// success as a success, and the next receipt take the right number.
struct DeskFault {
    int killStep = 0;        // 0: no kill
    std::string failingCall; // "": no failure
    int failingCallNumber = 0;

    std::string name() const
    {
        return killStep ? "killed after step " + std::to_string(killStep)
                        : failingCall + " number " + std::to_string(failingCallNumber) + " failing";
    }
    // The shell's words before the program that make the fault happen.
    std::string prefix() const
    {
        if (failingCall.empty())
            return "";
        return std::string("strace -f -qq -o /dev/null -e trace=") + failingCall + " -e inject=" + failingCall
               + ":error=EIO:when=" + std::to_string(failingCallNumber) + " ";
    }
};

// The system calls by which the program writes.
constexpr const char *kWritingCalls[] = {"write", "pwrite64", "ftruncate", "fsync", "fdatasync", "rename"};

// How often each system call stands in an strace output: "PID  name(arguments..." (a call
// another thread cut in two goes on as "PID  <... name resumed>", not counted again).
std::map<std::string, int> callsIn(const std::filesystem::path &trace)
{
    std::map<std::string, int> calls;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find_first_not_of("0123456789");
        if (at == 0 || at == std::string::npos)
            continue;
        at = line.find_first_not_of(' ', at);
        const size_t paren = line.find('(', at);
        if (at == std::string::npos || paren == std::string::npos)
            continue;
        const std::string name = line.substr(at, paren - at);
        if (!name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos)
            ++calls[name];
    }
    return calls;
}

class DeskFaultTable : public DeskCommandsTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(DeskFaultTable, KilledOrFailingAtEachStepTheNextProcessFindsAllOrNothingAndTheNextNumber)
{
    namespace fs = std::filesystem;
    ASSERT_EQ(std::system("strace -V >/dev/null 2>&1"), 0) << "strace is needed to make a write fail (scripts/setup)";
    const fs::path data = dir / "Data", newYear = dir / "anul-nou";
    const std::string here = "--home '" + dir.path().string() + "' ", there = "--home '" + newYear.string() + "' ";
    const std::string collect = "--today 15.05.2013 --user ADMIN collect --household 7 --pay 'Impozit pe cladiri=";
    auto tables = [&](const std::string &home, const fs::path &folder, std::initializer_list<const char *> names) {
        std::string out;
        for (const char *table : names)
            out += runCli(dir, home + "sql 'SELECT * FROM \"" + (folder / table).string() + "\"'").out;
        return out;
    };
    auto counter = [](const fs::path &folder) { return kadrela::base::IniFile(folder / "Kadrela.set").read("ADMIN", "CHIT"); };
    auto numbers = [&] { return cli("sql 'SELECT NR, TOTAL FROM \"" + (data / "Chitante.dbf").string() + "\" ORDER BY NR'").out; };
    const std::string newYearCommand = there + "--user ADMIN newyear --from '" + dir.path().string() + "'";

    struct Operation {
        std::string what;
        std::vector<std::string> prepare; // run once on the fixture's folder
        fs::path folder;                  // the data folder it changes; put back as it was before every try
        std::string command;
        std::function<std::string()> state; // what the next process finds
        // What follows in the next processes, the operation having been stored or not.
        std::function<void(bool stored)> checkNext;
    };
    const Operation operations[] = {
        {"collection", {}, data, here + collect + "40'",
         [&] { return tables(here, data, {"Chitante.dbf", "SoldCalc.dbf", "Datorii.dbf"}); },
         [&](bool stored) {
             const auto next = cli(collect + "10'");
             ASSERT_EQ(next.exitCode, 0) << next.err;
             EXPECT_EQ(numbers(), stored ? "NR\tTOTAL\n1\t40\n2\t10\n" : "NR\tTOTAL\n1\t10\n");
             EXPECT_EQ(counter(data), stored ? "3" : "2");
         }},
        {"cancellation", {here + collect + "40'"}, data, here + "--user ADMIN --answer DA history cancel 1",
         [&] { return tables(here, data, {"Chitante.dbf", "SoldCalc.dbf", "Datorii.dbf", "ChitAnul.dbf"}); },
         [&](bool stored) {
             const auto next = cli(collect + "10'");
             ASSERT_EQ(next.exitCode, 0) << next.err;
             // A cancelled receipt keeps its number, with nothing on it.
             EXPECT_EQ(numbers(), stored ? "NR\tTOTAL\n1\t0\n2\t10\n" : "NR\tTOTAL\n1\t40\n2\t10\n");
             EXPECT_EQ(counter(data), "3");
         }},
        // Last year is the fixture's folder with receipt 1 (the collector's counter at 2); the
        // new year an initialised folder without households. The next process is a start.
        {"new year", {here + collect + "40'", there + "init"}, newYear / "Data", newYearCommand,
         [&] {
             if (runCli(dir, there + "init").exitCode != 0)
                 return std::string("the start failed");
             return tables(there, newYear / "Data", {"Gospodar.dbf", "SoldCalc.dbf", "Pag1.dbf"}) + "CHIT="
                    + counter(newYear / "Data");
         },
         [&](bool stored) {
             // Not taken over, it is taken over now; either way the collector's counter goes
             // on from last year's.
             if (!stored) {
                 const auto again = runCli(dir, newYearCommand);
                 ASSERT_EQ(again.exitCode, 0) << again.err;
             }
             EXPECT_EQ(counter(newYear / "Data"), "2");
         }},
    };
    const auto operation = std::find_if(std::begin(operations), std::end(operations),
                                        [&](const Operation &o) { return o.what == GetParam(); });
    ASSERT_NE(operation, std::end(operations));

    for (const std::string &command : operation->prepare) {
        ASSERT_EQ(runCli(dir, command).exitCode, 0) << command;
    }
    const fs::path pristine = dir / "pristine";
    fs::copy(operation->folder, pristine, fs::copy_options::recursive);
    const auto putBack = [&] {
        fs::remove_all(operation->folder);
        fs::copy(pristine, operation->folder, fs::copy_options::recursive);
    };
    const std::string before = operation->state();
    // A clean run, traced: its writes are the points where one fails.
    const fs::path trace = dir / "trace";
    putBack();
    // strace needs to trace the program; a machine that refuses it (no ptrace in a container)
    // still gets the kills, and the failing writes are said to be left out. A machine without
    // strace was not set up: scripts/setup installs it.
    if (!kBuiltWithAddressSanitizer) {
        EXPECT_EQ(std::system("command -v strace >/dev/null 2>&1"), 0) << "strace is missing; scripts/setup installs it";
    }
    const bool canTrace = !kBuiltWithAddressSanitizer && std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") == 0;
    const auto clean = runCli(dir, operation->command,
                              canTrace ? std::string("strace -f -qq -o '") + trace.string()
                                             + "' -e trace=write,pwrite64,ftruncate,fsync,fdatasync,rename "
                                       : std::string());
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    const std::string after = operation->state();
    ASSERT_NE(after, before);
    const std::map<std::string, int> calls = callsIn(trace);

    // The kills, one step further each time until the operation ends before the step; then
    // each writing call failing in turn.
    std::vector<DeskFault> faults;
    for (int step = 1;; ++step) {
        const DeskFault fault{step, "", 0};
        SCOPED_TRACE(fault.name());
        putBack();
        ::setenv("KADRELA_CRASH_AFTER", std::to_string(step).c_str(), 1);
        const auto run = runCli(dir, operation->command);
        ::unsetenv("KADRELA_CRASH_AFTER");
        faults.push_back(fault);
        ASSERT_TRUE(run.exitCode == 86 || run.exitCode == 0) << run.exitCode << run.err;
        const std::string seen = operation->state();
        ASSERT_TRUE(seen == before || seen == after) << seen;
        operation->checkNext(seen == after);
        if (run.exitCode == 0) {
            EXPECT_EQ(seen, after);
            break;
        }
    }
    const size_t kills = faults.size();
    EXPECT_GT(kills, 2u);
    if (!canTrace)
        GTEST_SKIP() << kills << " kill points tried; no write was made to fail ("
                     << (kBuiltWithAddressSanitizer ? "the address sanitizer's own writes would fail too"
                                                    : "strace cannot trace programs here")
                     << ")";
    for (const char *call : kWritingCalls)
        for (int n = 1; calls.count(call) && n <= calls.at(call); ++n) {
            const DeskFault fault{0, call, n};
            SCOPED_TRACE(fault.name());
            putBack();
            const auto run = runCli(dir, operation->command, fault.prefix());
            faults.push_back(fault);
            const std::string seen = operation->state();
            ASSERT_TRUE(seen == before || seen == after) << run.exitCode << run.err << seen;
            // Said as it came out: a success is stored, a failure left nothing.
            EXPECT_EQ(run.exitCode == 0, seen == after) << run.exitCode << run.err;
            operation->checkNext(seen == after);
        }
    EXPECT_GT(faults.size(), kills);
    std::cout << GetParam() << ": " << kills << " kill points and " << faults.size() - kills
              << " failing writes tried\n";
}

INSTANTIATE_TEST_SUITE_P(CollectionCancellationNewYear, DeskFaultTable,
                         ::testing::Values("collection", "cancellation", "new year"),
                         [](const auto &instance) {
                             std::string name = instance.param;
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

// The collector's counter cannot be written after the receipt is committed (the settings
// file may not grow, as on a full disk): the receipt is stored and reported as stored, with
// a warning, and the next receipt steps over it.
TEST_F(DeskCommandsTest, ACounterThatCannotBeWrittenAfterTheCommitIsAWarningAfterSuccess)
{
    const std::filesystem::path settings = dir / "Data" / "Kadrela.set";
    kadrela::base::IniFile ini(settings);
    ini.write("SERVER", "IDANUL", "100"); // identifiers that keep their width
    ini.write("SERVER", "IDCHIT", "500");
    ini.write("ADMIN", "CHIT", "9");      // 9 -> 10 makes the file one byte longer
    {
        // The settings file exactly 64 KiB long; every table the collection writes is shorter.
        const auto size = std::filesystem::file_size(settings);
        std::ofstream pad(settings, std::ios::app);
        pad << ";" << std::string(65536 - size - 2, 'x') << "\n";
    }
    ASSERT_EQ(std::filesystem::file_size(settings), 65536u);
    const auto run = runCli(dir,
                            "--home '" + dir.path().string()
                                + "' --today 15.05.2013 --user ADMIN collect --household 7 --pay 'Impozit pe cladiri=40'",
                            "trap '' XFSZ; ulimit -f 128; ");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("Atentie !: Memorare document\n  Documentul a fost memorat cu numarul 9, dar contorul "
                           "numerelor nu a putut fi mutat:\n  Cannot write "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(std::strerror(EFBIG)), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("\tPOP ION\tADMIN\t"), std::string::npos) << run.out; // the receipt's rows
    EXPECT_EQ(ini.read("ADMIN", "CHIT"), "9");
    EXPECT_EQ(receipts(), "TIP\tNR\tGRUPA\tTOTAL\nC\t9\tImpozit pe cladiri\t40\n");

    const auto next = cli("--today 15.05.2013 --user ADMIN collect --household 7 --pay 'Impozit pe cladiri=10'");
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(receipts(), "TIP\tNR\tGRUPA\tTOTAL\nC\t9\tImpozit pe cladiri\t40\nC\t10\tImpozit pe cladiri\t10\n");
    EXPECT_EQ(ini.read("ADMIN", "CHIT"), "11");
}

// Another workstation stopped (SIGSTOP) while it holds the settings file's lock or the
// collector's series: a collection waits the lock timeout (10 s) and fails with a message.
// The test goes by states: the holder is stopped with the lock taken (this process cannot
// take it), and the lock is free again before the next case and the last collection.
TEST_F(DeskCommandsTest, AStoppedHolderOfTheSettingsOrTheSeriesEndsTheWaitWithAMessage)
{
    const std::filesystem::path data = dir / "Data";
    const std::string series = kadrela::base::IniFile(data / "Kadrela.set").read("ADMIN", "SERIA");
    const struct {
        const char *what;
        std::function<std::shared_ptr<void>()> take;
        std::string message;
    } cases[] = {
        {"settings file",
         [&] { return std::make_shared<kadrela::base::ExclusiveFileLock>(kadrela::base::IniFile(data / "Kadrela.set").lockPath()); },
         "File is busy: " + (data / "Kadrela.set").string() + " is being changed by another program\n"},
        {"series",
         [&] { return std::make_shared<kadrela::storage::SeriesLock>(data, "chitante-" + series, "Chitante.dbf"); },
         "Series is busy: another program is taking a number of chitante-" + series + "\n"},
    };
    const auto lockIsFree = [](const auto &c, int waitMs) {
        kadrela::base::setFileLockTimeout(waitMs);
        try {
            c.take();
            return true;
        } catch (const kadrela::base::FileBusy &) {
            return false;
        }
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t other = ::fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            const auto held = c.take();
            ::raise(SIGSTOP);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(other, &status, WUNTRACED), other);
        ASSERT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGSTOP) << status;
        EXPECT_FALSE(lockIsFree(c, 0)) << "the stopped program does not hold the lock";
        const auto run = cli("--today 15.05.2013 --user ADMIN collect --household 7 --pay 'Impozit pe cladiri=40'");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(receipts(), "TIP\tNR\tGRUPA\tTOTAL\n");
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
        EXPECT_TRUE(lockIsFree(c, 60000)) << "the killed program's lock stayed";
    }
    kadrela::base::setFileLockTimeout(10000);
    EXPECT_EQ(cli("--today 15.05.2013 --user ADMIN collect --household 7 --pay 'Impozit pe cladiri=40'").exitCode, 0);
}

} // namespace
