// kadrela-cli lists arrears|credits|detailed run as a program on an initialised data folder:
// the totals printed, the file written, and the refusals with their exit codes.

#include "run_cli.h"

#include <gtest/gtest.h>

namespace kadrela::testing {
namespace {

// Fixture giving each test an initialised folder with two households in Bran and their carried
// balances in SoldCalc. Its runs pass no --home and set no registry.
class ListsCollectionCommandTest : public ::testing::Test {
protected:
    TempDir dir;
    // Wraps the path in backslash-escaped quotes: sql() puts the statement inside a double-quoted
    // shell argument, and the shell turns \" back into the double quotes the SQL expects. The
    // values in SetUp are escaped the same way.
    std::string table(const char *file) const { return "\\\"" + (dir / "Data" / file).string() + "\\\""; }
    // Returns the whole run, so SetUp can check the exit code.
    CliRun sql(const std::string &statement) { return runCli(dir, "sql \"" + statement + "\""); }

    void SetUp() override
    {
        ASSERT_EQ(runCli(dir, "init").exitCode, 0);
        // Rolls 12 and 13 are the ones the --from/--to ranges below must cover.
        ASSERT_EQ(sql("INSERT INTO " + table("Gospodar.dbf")
                      + " (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, NOTAX) VALUES"
                        " (1, \\\"Bran\\\", \\\"12\\\", \\\"POP ANA\\\", \\\"\\\", \\\"\\\", \\\"FIZICA\\\", \\\"NU\\\"),"
                        " (2, \\\"Bran\\\", \\\"13\\\", \\\"ION DAN\\\", \\\"\\\", \\\"\\\", \\\"FIZICA\\\", \\\"NU\\\")")
                      .exitCode,
                  0);
        // POP ANA: 100 left from last year with 10 of increases; ION DAN: 30 paid ahead.
        ASSERT_EQ(sql("INSERT INTO " + table("SoldCalc.dbf")
                      + " (IDRES, IDGOS, SATUL, ROL, GRUPA, SUMA, REST, DATOR, DEPOZ, MAJOR, DATORI, DEPOZI, MAJORI)"
                        " VALUES (1, 1, \\\"Bran\\\", \\\"12\\\", \\\"Impozit pe cladiri\\\", 0, 0, 100, 0, 10, 100, 0, 10),"
                        " (2, 2, \\\"Bran\\\", \\\"13\\\", \\\"Impozit pe cladiri\\\", 0, 0, 0, 30, 0, 0, 30, 0)")
                      .exitCode,
                  0);
    }
};

TEST_F(ListsCollectionCommandTest, TotalsOfEachList)
{
    // Each case pairs the arguments with the full stdout expected.
    struct Case {
        const char *arguments;
        const char *out;
    };
    // The cases run in order on the same data. Arrears shows one row, 110 = 100 + 10, because only
    // POP ANA owes. Credits takes rolls 1 to 20, which covers both 12 and 13, and totals ION DAN's
    // 30. The collect case's 88 is 118 less those 30.
    const Case cases[] = {
        {"lists arrears --exclude a.xls", "rows: 1\nImpozit pe cladiri: 110\nTOTAL: 110\nfile: a.xls\n"},
        {"lists credits --locality Bran --from 1 --to 20 c.xls", "rows: 2\nImpozit pe cladiri: 30\nTOTAL: 30\nfile: c.xls\n"},
        // On 15 May: 100 with 8% of increases since January and the 10 carried.
        {"--today 15.05.2013 lists detailed d.xls",
         "rows: 1\nImpozit pe cladiri: 118\nImpozit pe teren intravilan: 0\nImpozit pe teren extravilan: 0\n"
         "Impozit pe mijloace de transport: 0\nTOTAL: 118\nfile: d.xls\n"},
        // The list before it wrote d.xls: replaced after the question.
        {"--today 15.05.2013 lists collect --credits --date 20.05.2013 d.xls --answer DA",
         "rows: 2\nImpozit pe cladiri: 88\nImpozit pe teren intravilan: 0\nImpozit pe teren extravilan: 0\n"
         "Impozit pe mijloace de transport: 0\nTOTAL: 88\nfile: d.xls\n"},
    };
    // EXPECT rather than ASSERT, so every case runs and reports even after one fails.
    for (const auto &c : cases) {
        const CliRun run = runCli(dir, c.arguments);
        EXPECT_EQ(run.exitCode, 0) << c.arguments << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.arguments;
    }
    // d.xls was written twice, by the detailed list and again by the collect case; it exists at
    // the end.
    EXPECT_TRUE(std::filesystem::exists(dir / "d.xls"));
}

// The summary and the degree of one locality, as the syntax writes them.
TEST_F(ListsCollectionCommandTest, SummaryAndDegreeOfALocality)
{
    // AVANS 30 is the sum ION DAN paid ahead.
    CliRun run = runCli(dir, "--today 15.05.2013 lists summary --locality Bran --date 15.05.2013 s.xls");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("AVANS: 30\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("file: s.xls\n"), std::string::npos) << run.out;
    run = runCli(dir, "lists degree --locality Bran g.xls");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Only the rows and MAT0 figures are checked, not the whole output.
    EXPECT_NE(run.out.find("rows: 1\nMAT0: 0\n"), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::exists(dir / "s.xls"));
    EXPECT_TRUE(std::filesystem::exists(dir / "g.xls"));
}

TEST_F(ListsCollectionCommandTest, Refusals)
{
    // Each refusal pairs its exit code with a piece of text that stderr has to contain.
    struct Case {
        const char *arguments;
        int exitCode;
        const char *err;
    };
    // Problems with the data or the dates exit with 1; badly formed command lines exit with 2.
    const Case cases[] = {
        {"lists credits --from 20 --to 5 x.xls", 1, "Interval incorect!"},
        {"lists arrears --locality Moeciu x.xls", 1, "Nu exista nici un ROL in intervalul specificat!"},
        {"--today 15.05.2013 lists detailed --date 14.05.2013 x.xls", 1, "Data aleasa nu poate fi din trecut!"},
        {"--today 15.05.2013 lists detailed --locality Moeciu x.xls", 1, "Nu exista nici un ROL in Moeciu!"},
        {"lists arrears --from A x.xls", 2, "--from takes a whole number, not A"},
        {"lists credits --date 15.05.2013 x.xls", 2, "--date does not apply"},
        {"lists summary --locality Moeciu x.xls", 1, "Nu exista nici un ROL in Moeciu!"},
        {"lists degree --locality Moeciu x.xls", 1, "Nu exista nici un ROL in Moeciu!"},
        {"lists detailed", 2, "expected one word besides the options"},
    };
    for (const auto &c : cases) {
        const CliRun run = runCli(dir, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.arguments << "\n" << run.err;
    }
    // Every refused run named x.xls, and none of them left that file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.xls"));
}

} // namespace
} // namespace kadrela::testing
