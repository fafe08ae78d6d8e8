// kadrela-cli sql: one statement from the command line, or a script of statements each
// ended by a line ending in ";"; SELECT output as tab-separated lines; errors on stderr
// with exit code 1.

#include "run_cli.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

using kadrela::testing::CliRun;

// No --home: statements name their tables by full path.
CliRun sql(const kadrela::testing::TempDir &dir, const std::string &arguments)
{
    // No --home here, so the sql command runs without a home folder and each table is named by its
    // full path.
    return kadrela::testing::runCli(dir, "sql " + arguments);
}

TEST(SqlCommand, ScriptOfStatementsAndTheirOutput)
{
    kadrela::testing::TempDir dir;
    // Two edge cases in the script: the string "a;b" has a semicolon that does not end its line,
    // so it ends no statement, and the third INSERT ends in " ;  " with spaces around the
    // semicolon. The last SELECT has no ";" and still runs.
    const std::string table = (dir / "Chit.dbf").string();
    {
        std::ofstream script(dir / "script.sql");
        script << "CREATE TABLE \"" << table << "\"\n (NUME CHAR(10), SUMA DECIMAL(14,2), DATAI DATE);\n"
               << "INSERT INTO \"" << table << "\" VALUES (\"a;b\", 0.1, \"05.03.2013\");\n"
               << "INSERT INTO \"" << table << "\" VALUES (\"c\", 0.2, NULL);\n"
               << "INSERT INTO \"" << table << "\" VALUES (\"d\", 1234567890, \"31.12.2013\") ;  \n"
               << "SELECT NUME, SUMA, DATAI FROM \"" << table << "\" ORDER BY NUME;\n"
               << "UPDATE \"" << table << "\" SET SUMA=SUMA*2 WHERE DATAI IS NOT NULL;\n"
               << "SELECT SUM(SUMA) AS TOTAL, MAX(DATAI) AS ULTIMA FROM \"" << table << "\" WHERE NUME<>\"c\"\n";
    }
    // UPDATE doubles SUMA only where DATAI is set: a goes 0.1 to 0.2, d goes 1234567890 to
    // 2469135780, and c keeps 0.2. Excluding c, the sum is 0.2 + 2469135780 = 2469135780.2, and
    // the latest date is 31.12.2013.
    const CliRun r = sql(dir, "-f script.sql");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Sums of amounts come out exact (0.2 + 2469135780, not 2469135780.2000003).
    EXPECT_EQ(r.out, "0 rows affected\n1 rows affected\n1 rows affected\n1 rows affected\n"
                     "NUME\tSUMA\tDATAI\n"
                     "a;b\t0.1\t05.03.2013\n"
                     "c\t0.2\t\n"
                     "d\t1234567890\t31.12.2013\n"
                     "2 rows affected\n"
                     "TOTAL\tULTIMA\n"
                     "2469135780.2\t31.12.2013\n");
}

TEST(SqlCommand, OneStatementAndErrors)
{
    kadrela::testing::TempDir dir;
    const std::string table = (dir / "T.dbf").string();
    // A DECIMAL(20,0) column holds 20 digits.
    EXPECT_EQ(sql(dir, "'CREATE TABLE \"" + table + "\" (A DECIMAL(20,0))'").exitCode, 0);
    // 100000000000000000000 has 21 digits, so the INSERT prints no "rows affected" line.
    EXPECT_EQ(sql(dir, "'INSERT INTO \"" + table + "\" VALUES (100000000000000000000)'").out, "");
    // 17 digits fits the 20-digit column.
    EXPECT_EQ(sql(dir, "'INSERT INTO \"" + table + "\" VALUES (12345678901234567)'").out, "1 rows affected\n");
    // Large numbers print in plain decimal, never with an exponent.
    EXPECT_EQ(sql(dir, "'SELECT A, A/1000000000000000000000 AS B FROM \"" + table + "\"'").out,
              "A\tB\n12345678901234568\t0.000012345678901234568\n");

    // A bad field name exits with 1 and prints nothing on stdout; the error goes to stderr.
    const CliRun bad = sql(dir, "'SELECT NOPE FROM \"" + table + "\"'");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("Invalid field name: NOPE"), std::string::npos) << bad.err;

    // A missing script file exits with 1, and the message names the file.
    const CliRun missing = sql(dir, "-f nosuch.sql");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("nosuch.sql"), std::string::npos);
}

TEST(SqlCommand, ScriptStopsAtTheFirstError)
{
    kadrela::testing::TempDir dir;
    const std::string table = (dir / "T.dbf").string();
    {
        std::ofstream script(dir / "script.sql");
        // The third statement misspells SELECT. The script stops there, so the fourth INSERT never
        // runs.
        script << "CREATE TABLE \"" << table << "\" (A CHAR(2));\n"
               << "INSERT INTO \"" << table << "\" VALUES (\"x\");\n"
               << "SELEC * FROM \"" << table << "\";\n"
               << "INSERT INTO \"" << table << "\" VALUES (\"y\");\n";
    }
    const CliRun r = sql(dir, "-f script.sql");
    EXPECT_EQ(r.exitCode, 1);
    // Only the CREATE and the first INSERT report before the error.
    EXPECT_EQ(r.out, "0 rows affected\n1 rows affected\n");
    EXPECT_NE(r.err.find("position 1"), std::string::npos) << r.err;
    // With no transaction, the row inserted before the error stays, giving a count of 1.
    EXPECT_EQ(sql(dir, "'SELECT Count(*) AS N FROM \"" + table + "\"'").out, "N\n1\n");
}

// Two workstations adding to the same amount at the same time: each UPDATE reads the row
// under the write lock, so no addition is lost.
TEST(SqlCommand, ConcurrentUpdatesLoseNothing)
{
    kadrela::testing::TempDir dir;
    const std::string table = (dir / "Sold.dbf").string();
    // Two rows, IDGOS 1 and 2, both starting at 0.
    ASSERT_EQ(sql(dir, "'CREATE TABLE \"" + table + "\" (IDGOS DECIMAL(10,0), SUMA DECIMAL(10,0))'").exitCode, 0);
    ASSERT_EQ(sql(dir, "'INSERT INTO \"" + table + "\" VALUES (1, 0), (2, 0)'").exitCode, 0);
    {
        std::ofstream script(dir / "add.sql");
        // 150 updates alternating between IDGOS 1 and 2, so each script adds 75 to each row.
        for (int i = 0; i < 150; ++i)
            script << "UPDATE \"" << table << "\" SET SUMA=SUMA+1 WHERE IDGOS=" << (i % 2 + 1) << ";\n";
    }
    const std::string one = std::string(KADRELA_CLI) + " sql -f '" + (dir / "add.sql").string() + "' >/dev/null";
    // Three copies of the script run at once in the background, and wait holds the subshell until
    // all have ended.
    const std::string both = "(" + one + " & " + one + " & " + one + " & wait)";
    ASSERT_EQ(std::system(both.c_str()), 0);
    // Three processes × 75 = 225 per row. Any addition lost between a read and a write would show
    // as less.
    EXPECT_EQ(sql(dir, "'SELECT IDGOS, SUMA FROM \"" + table + "\" ORDER BY IDGOS'").out, "IDGOS\tSUMA\n1\t225\n2\t225\n");
}

} // namespace
