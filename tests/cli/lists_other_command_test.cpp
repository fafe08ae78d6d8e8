// The other lists on the command line: psi and paza write the same PSI / Paza sheet, the
// vehicle lists and the buildings table print their totals.

#include "run_cli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using kadrela::testing::runCli;
using kadrela::testing::shellQuoted;

// Fixture holding one household, roll 2 in DEALU, with a PSI debt (current 30, 10 left over), a
// transport tax line for 2 vehicles worth 300, and a page-2 building of 80.5 m².
class ListsOtherCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keeps the registry inside the temporary folder, so the runs never read or change a
        // shared one.
        setenv("KADRELA_REGISTRY", (dir / "registry.ini").c_str(), 1);
        ASSERT_EQ(cli("init").exitCode, 0);
        sql("INSERT INTO \"" + data() + "/Gospodar.dbf\" (IDGOS, SATUL, ROL, NUMEP, TIP, SCCLAD, NOTAX) VALUES (1, \"DEALU\", \"2\", \"POP ION\", \"FIZICA\", \"NU\", \"NU\")");
        sql("INSERT INTO \"" + data() + "/Datorii.dbf\" (IDDAT, IDGOS, DINDATA, SATUL, ROL, GRUPA, SUMA2, RESTINI, TIP) VALUES "
            "(1, 1, \"01.01.2013\", \"DEALU\", \"2\", \"PSI\", 30, 10, \"A\")");
        sql("INSERT INTO \"" + data() + "/Datorii.dbf\" (IDDAT, IDGOS, DINDATA, SATUL, ROL, GRUPA, DENUM, CANT, SUMA2, RESTINI, TIP) VALUES "
            "(2, 1, \"01.01.2013\", \"DEALU\", \"2\", \"Impozit pe mijloace de transport\", \"Vehicule 2 axe,12-13t,\", 2, 300, 0, \"A\")");
        // Building 1 on page 2 is 80.5 m², year 2013, zone A, rank I.
        sql("INSERT INTO \"" + data() + "/Pag2.dbf\" (IDGOS, C1S, C1A, C1C, C1Z, C1R) VALUES (1, 80.5, 2013, 0, \"A\", \"I\")");
    }

    std::string data() const { return (dir / "Data").string(); }
    std::string file(const char *name) const { return shellQuoted((dir / name).string()); }
    kadrela::testing::CliRun cli(const std::string &args) { return runCli(dir, "--home '" + dir.path().string() + "' " + args); }
    // When an insert fails, the test fails and the statement is printed; SetUp still goes on to
    // the next statement.
    void sql(const std::string &statement) { ASSERT_EQ(cli("sql " + shellQuoted(statement)).exitCode, 0) << statement; }

    kadrela::testing::TempDir dir;
};

TEST_F(ListsOtherCommandTest, EachKindWritesItsFileAndPrintsItsTotals)
{
    // PSI current 30 and PSI left over 10 come from the Datorii row. No Paza row was inserted, so
    // both Paza figures are 0.
    const std::string psiTotals = "Roluri: 1\nPSI curent: 30\nPSI ramasita: 10\nPaza curent: 0\nPaza ramasita: 0\n";
    // Both kinds write p.xls, so the second run finds the file already written by the first;
    // --answer DA is passed to both runs.
    for (const char *kind : {"psi", "paza"}) {
        const auto run = cli(std::string("lists ") + kind + " " + file("p.xls") + " --answer DA");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.substr(0, run.out.find("file:")), psiTotals) << kind;
    }

    auto run = cli("lists heavy-vehicles " + file("h.xls"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The single owner has CANT 2 vehicles taxed at 300.
    EXPECT_EQ(run.out.substr(0, run.out.find("file:")), "Proprietari: 1\nAutovehicule: 2\nImpozit: 300\n");

    run = cli("lists vehicles " + file("v.xls"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The vehicles list counts no vehicles and no owners on this data.
    EXPECT_EQ(run.out.substr(0, run.out.find("file:")), "Autovehicule: 0\nProprietari: 0\n");

    // 80.5 m² at the default value per m² of zone A, rank I.
    run = cli("lists buildings " + file("c.xls"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Only the count and the area of the total row are compared, not the value after the tab; 80.5
    // m² puts nothing in the over-150 m² band.
    EXPECT_NE(run.out.find("Total\t1\t80.5\t"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Peste 150 mp\t0\t0\t0\n"), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::exists(dir / "c.xls"));

    // Without an output file, the command is refused with 2.
    EXPECT_EQ(cli("lists buildings").exitCode, 2);
}

} // namespace
