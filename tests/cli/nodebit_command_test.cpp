// Payments without debit and the household search from the command line, and the numbers
// two workstations take at the same moment.

#include "run_cli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

namespace {

using kadrela::testing::runCli;

// Fixture giving each test an initialised folder whose registry file sits inside it.
class NoDebitCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("KADRELA_REGISTRY", (dir / "registry.ini").c_str(), 1);
        ASSERT_EQ(cli("init").exitCode, 0);
    }
    std::string home() const { return dir.path().string(); }
    kadrela::testing::CliRun cli(const std::string &args) { return runCli(dir, "--home '" + home() + "' " + args); }
    // Quoted path of the receipts table, for use in SQL statements.
    std::string chitante() const { return "\"" + (dir / "Data").string() + "/Chitante.dbf\""; }

    kadrela::testing::TempDir dir;
};

TEST_F(NoDebitCommandTest, StoresAReceiptOfTwoLinesAndAPaymentOut)
{
    // Each --line is name=amount, optionally followed by :detail; this receipt has two lines.
    auto run = cli("--today 12.06.2013 nodebit --kind incasare --name 'POPA DAN' --address 'STR. LUNGA 3'"
                   " --line 'Salubritate=60:luna mai' --line 'Taxa pasune=40'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The first line is stored as number 1, dated by --today, for 60, with type C.
    EXPECT_NE(run.out.find("\t1\t12.06.2013\tSalubritate\tluna mai\t\tPOPA DAN\t\tSTR. LUNGA 3\tF\tPOPA DAN\t60\t60\tC\n"),
              std::string::npos)
        << run.out;
    // A payment out is stored as a negative amount, -500, with type O.
    run = cli("--today 12.06.2013 nodebit --kind plata --name 'POPA DAN' --address 'STR. LUNGA 3' --line 'Salubritate=500'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\t-500\t-500\tO\n"), std::string::npos) << run.out;

    // A payment out without --address is refused with 1 and a message.
    run = cli("nodebit --kind plata --name 'POPA DAN' --line 'Salubritate=5'");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Lipseste adresa!"), std::string::npos) << run.err;
    // An unknown --kind is a command-line error and exits with 2.
    EXPECT_EQ(cli("nodebit --kind alta --name X --line 'Salubritate=5'").exitCode, 2);
}

TEST_F(NoDebitCommandTest, WorkstationsAtTheSameMomentTakeDifferentNumbers)
{
    // Two workstations storing payments out and one collector's receipts at once.
    const std::string cliCommand = std::string(KADRELA_CLI) + " --home '" + home() + "' nodebit --name X --address Y ";
    // Three subshells run in the background: two store payments out, one stores receipts, each six
    // times. Any run that fails prints FAIL.
    std::string script;
    for (int w = 0; w < 3; ++w)
        script += "(for i in 1 2 3 4 5 6; do " + cliCommand
                  + (w < 2 ? "--kind plata" : "--kind incasare") + " --line Salubritate=$i >/dev/null || echo FAIL; done) & ";
    // Waits for all three before the result is counted.
    script += "wait";
    // stderr is merged into the pipe, and grep -c counts the FAIL lines. The last grep succeeds
    // only on a count of 0, so system() returns 0 only if every run succeeded.
    ASSERT_EQ(std::system(("cd '" + home() + "' && { " + script + "; } 2>&1 | grep -c FAIL | grep -q '^0$'").c_str()), 0);

    for (const char *tip : {"O", "C"}) {
        SCOPED_TRACE(tip);
        const auto out = cli(std::string("sql 'SELECT NR FROM ") + chitante() + " WHERE TIP=\"" + tip + "\"'").out;
        std::istringstream lines(out);
        std::string line;
        std::getline(lines, line); // the column names
        // The set drops repeated numbers, so it ends up smaller than the row count whenever two
        // rows of one type share a number.
        std::set<std::string> numbers;
        size_t rows = 0;
        while (std::getline(lines, line)) {
            numbers.insert(line);
            ++rows;
        }
        // O has 12 rows, from 2 workstations × 6 runs; C has 6, from the one collector.
        EXPECT_EQ(rows, std::string(tip) == "O" ? 12u : 6u) << out;
        EXPECT_EQ(numbers.size(), rows) << out;
    }
}

TEST_F(NoDebitCommandTest, SearchPrintsTheMatchingHouseholds)
{
    const std::string gospodar = "\"" + (dir / "Data").string() + "/Gospodar.dbf\"";
    // Household 7 in DEALU has roll 12; household 8 in LUNCA has no CNP.
    ASSERT_EQ(cli("sql 'INSERT INTO " + gospodar + " (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP) VALUES"
                  " (7, \"DEALU\", \"12\", \"POP ION\", \"1800101123450\", \"STR. MARE 1\", \"FIZICA\"),"
                  " (8, \"LUNCA\", \"3\", \"ION ANA\", \"\", \"STR. MICA 2\", \"FIZICA\")'")
                  .exitCode,
              0);
    // The lowercase "ion" matches both "POP ION" and "ION ANA", and household 8 is expected first.
    EXPECT_EQ(cli("search --name ion").out, "IDGOS\tSATUL\tROL\tNUMEP\tCNP\tADRESA\tTIP\n"
                                            "8\tLUNCA\t3\tION ANA\t\tSTR. MICA 2\tFIZICA\n"
                                            "7\tDEALU\t12\tPOP ION\t1800101123450\tSTR. MARE 1\tFIZICA\n");
    // The lowercase "dealu" still finds DEALU, and with roll 12 only household 7 matches.
    EXPECT_EQ(cli("search --rol 12 --locality dealu").out, "IDGOS\tSATUL\tROL\tNUMEP\tCNP\tADRESA\tTIP\n"
                                                          "7\tDEALU\t12\tPOP ION\t1800101123450\tSTR. MARE 1\tFIZICA\n");
    // An unknown option is refused with 2.
    EXPECT_EQ(cli("search --bogus 1").exitCode, 2);
}

} // namespace
