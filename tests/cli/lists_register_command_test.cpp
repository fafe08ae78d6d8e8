// The registers on the command line: the roll register takes its rolls as numbers and
// writes every page into the workbook, Registrul Matricol writes each register and prints
// its tax totals; refusals come with their exit codes.

#include "run_cli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using kadrela::testing::runCli;
using kadrela::testing::shellQuoted;

// Fixture holding three DEALU households inserted as rolls 9, 10 and 2. Only roll 10 has land and
// a tax balance.
class ListsRegisterCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("KADRELA_REGISTRY", (dir / "registry.ini").c_str(), 1);
        ASSERT_EQ(cli("init").exitCode, 0);
        // The counter gives IDGOS 1, 2 and 3 to rolls 9, 10 and 2, so IDGOS 2 below is roll 10.
        int id = 1;
        for (const char *rol : {"9", "10", "2"})
            sql("INSERT INTO \"" + data() + "/Gospodar.dbf\" (IDGOS, SATUL, ROL, NUMEP, TIP, NOTAX) VALUES ("
                + std::to_string(id++) + ", \"DEALU\", \"" + rol + "\", \"GOSPODAR " + rol + "\", \"FIZICA\", \"NU\")");
        // Roll 10 has 1.5 ha of arable land outside the village and pays 30 lei for it.
        sql("INSERT INTO \"" + data() + "/Datorii.dbf\" (IDDAT, IDGOS, GRUPA, DENUM, CANT, DOCJUS) VALUES "
            "(1, 2, \"Impozit pe teren extravilan\", \"Teren arabil\", 1.5, \"\")");
        // Roll 10 owes 30 for its land, and this is the amount the matricol totals report.
        sql("INSERT INTO \"" + data() + "/SoldCalc.dbf\" (IDRES, IDGOS, GRUPA, SUMA) VALUES "
            "(1, 2, \"Impozit pe teren extravilan\", 30)");
    }

    std::string data() const { return (dir / "Data").string(); }
    std::string file(const char *name) const { return shellQuoted((dir / name).string()); }
    kadrela::testing::CliRun cli(const std::string &args) { return runCli(dir, "--home '" + dir.path().string() + "' " + args); }
    void sql(const std::string &statement) { ASSERT_EQ(cli("sql " + shellQuoted(statement)).exitCode, 0) << statement; }

    kadrela::testing::TempDir dir;
};

TEST_F(ListsRegisterCommandTest, RegistersWriteTheirFilesAndPrintTheirTotals)
{
    // Taken as numbers, the range 9 to 11 holds rolls 9 and 10 but not 2, giving 2 rolls on 1
    // page. The output is compared only up to "DEBIT".
    auto run = cli("lists roll --locality DEALU --from 9 --to 11 " + file("rol.xls"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find("DEBIT")), "ROL-uri: 2\nFoi: 1\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "rol.xls"));

    // No roll between 50 and 60 exists: exit 1, and no file is written.
    run = cli("lists roll --from 50 --to 60 " + file("none.xls"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Nu exista nici un ROL in intervalul specificat!"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "none.xls"));
    // A reversed range is refused with its own message.
    run = cli("lists roll --from 11 --to 9 " + file("none.xls"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Interval incorect!"), std::string::npos) << run.err;

    // Only roll 10 has land, so one household is counted, with 30 outside the village and 0
    // inside.
    run = cli("lists matricol-land --person F " + file("teren.xls"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find("file:")),
              "Gospodarii: 1\nTEREN INTRAVILAN TOTAL impozit: 0\nTEREN EXTRAVILAN TOTAL impozit: 30\nTOTAL general: 30\n");
    run = cli("lists matricol-vehicles --all " + file("auto.xls"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // With --all, all three households are counted, even those without vehicles.
    EXPECT_NE(run.out.find("Gospodarii: 3\n"), std::string::npos) << run.out;
    run = cli("lists matricol " + file("cumulat.xls"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("TOTAL GENERAL: 30\n"), std::string::npos) << run.out;
    run = cli("lists matricol-buildings " + file("cladiri.xls"));
    // No household has buildings, so the register is refused with 1.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Nu exista nici un ROL"), std::string::npos) << run.err;
    // An unknown --person value is a command-line error and exits with 2.
    EXPECT_EQ(cli("lists matricol --person X " + file("x.xls")).exitCode, 2);
}

} // namespace
