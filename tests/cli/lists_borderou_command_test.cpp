// The borderouri and the lists beside them on the command line: each writes its file and
// prints its totals; a debit change typed with a decimal comma reaches the land movements.

#include "run_cli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using kadrela::testing::runCli;
using kadrela::testing::shellQuoted;

// Fixture shared by the tests below: each gets its own temporary folder, initialised, with two
// households in DEALU and a fee of borderou 5 that charges 600000 to each of them.
class ListsBorderouCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points the registry at a file inside the temporary folder, so the runs never read or
        // change a registry shared with other tests; the variable is set in this process's
        // environment, which the processes it starts inherit.
        setenv("KADRELA_REGISTRY", (dir / "registry.ini").c_str(), 1);
        // The inserts below need the Data folder that init creates, so SetUp stops here if init
        // fails.
        ASSERT_EQ(cli("init").exitCode, 0);
        // Households 1 and 2 have rolls "2" and "10", and both are inserted with NOTAX "NU".
        sql("INSERT INTO \"" + data() + "/Gospodar.dbf\" (IDGOS, SATUL, ROL, NUMEP, TIP, NOTAX) VALUES (1, \"DEALU\", \"2\", \"POP ION\", \"FIZICA\", \"NU\")");
        sql("INSERT INTO \"" + data() + "/Gospodar.dbf\" (IDGOS, SATUL, ROL, NUMEP, TIP, NOTAX) VALUES (2, \"DEALU\", \"10\", \"ANA MARIA\", \"FIZICA\", \"NU\")");
        // A town-wide fee of borderou 5: 1,200,000 lei in all.
        for (const char *id : {"1", "2"})
            sql(std::string("INSERT INTO \"") + data() + "/Datorii.dbf\" (IDDAT, IDGOS, DINDATA, GRUPA, NR, SUMA2, RESTINI, REDUC, TIP) VALUES ("
                + id + ", " + id + ", \"01.03.2013\", \"Taxa salubrizare\", 5, 600000, 0, 0, \"M\")");
    }

    // Path of the Data folder made by init, left unquoted because each SQL statement wraps it in
    // double quotes itself.
    std::string data() const { return (dir / "Data").string(); }
    // Shell-quoted so that a temporary path with spaces or quotes still reaches the program as one
    // argument.
    std::string file(const char *name) const { return shellQuoted((dir / name).string()); }
    // Every run is given --home in single quotes, so it works on this test's folder.
    kadrela::testing::CliRun cli(const std::string &args) { return runCli(dir, "--home '" + dir.path().string() + "' " + args); }
    void sql(const std::string &statement)
    {
        // An ASSERT inside a void helper returns only from the helper; the failure still fails the
        // test, and the statement is printed with it.
        ASSERT_EQ(cli("sql " + shellQuoted(statement)).exitCode, 0) << statement;
    }

    // The temporary folder lives as long as the fixture, which covers every run in one test.
    kadrela::testing::TempDir dir;
};

TEST_F(ListsBorderouCommandTest, EveryListWritesItsFileAndPrintsItsTotals)
{
    // Adds borderou 9 for household 2 worth 80 lei; the area is typed with a decimal comma and has
    // to come out as 0.5 in the land movements checked further on.
    auto run = cli("debit add --household 2 --group 'Impozit pe teren extravilan' --categ Cumparare --date 06.03.2013"
                   " --amount 80 --nr 9 --detail 'Categoria=Teren arabil' --detail Suprafata=0,5");
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // Borderou 5 shows 1200000, which is 2 × 600000; borderou 9 shows 80. The BD total is 1200000
    // + 80 = 1200080, and nothing is listed as BS.
    run = cli("lists borderouri");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "TIP\tNr.\tDin data\tValoare\nBD\t5\t01.03.2013\t1200000\nBD\t9\t06.03.2013\t80\n"
                       "Borderouri: 2\nBD: 1200080\nBS: 0\n");

    // The output is compared only up to "file:", so the path of the file written is never part of
    // the comparison.
    run = cli("lists borderou --kind BD --nr 5 --date 01.03.2013 " + file("b.xls"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find("file:")), "Gospodarii: 2\nTaxa salubrizare: 1200000\nTOTAL: 1200000\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "b.xls"));
    // No BS borderou exists with number 5, so the run exits with 1.
    run = cli("lists borderou --kind BS --nr 5 --date 01.03.2013 " + file("none.xls"));
    EXPECT_EQ(run.exitCode, 1);
    // An unknown --kind is refused as a command-line error, which exits with 2.
    EXPECT_EQ(cli("lists borderou --kind XX --date 01.03.2013 " + file("x.xls")).exitCode, 2);

    // Both borderouri fall in March, so the centralizer counts 2 of them and totals 1200080.
    run = cli("lists centralizer --from 01.03.2013 --to 31.03.2013 " + file("c.xls"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Borderouri: 2\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("TOTAL: 1200080\n"), std::string::npos) << run.out;

    run = cli("lists bdbs --from 01.03.2013 --to 31.03.2013 " + file("d.xls"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Debitat: 1200080\nScazut: 0\nTOTAL: 1200080\n"), std::string::npos) << run.out;
    // A period whose start comes after its end is refused with exit 1 and a message on stderr.
    run = cli("lists bdbs --from 31.03.2013 --to 01.03.2013 " + file("e.xls"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Perioada incorecta!"), std::string::npos) << run.err;

    run = cli("lists land-movements --from 01.03.2013 --to 31.03.2013 " + file("t.xls"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Randuri: 1\nI1: 0\nE1: 0.5\n"), std::string::npos) << run.out;

    run = cli("lists exemptions " + file("s.xls"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // With neither household exempt, the list counts 0 households and still exits with 0.
    EXPECT_NE(run.out.find("Gospodarii: 0\n"), std::string::npos) << run.out;

    run = cli("lists fines " + file("f.xls"));
    // Without --group the fines list is refused with 2, and stderr names the missing option.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("--group"), std::string::npos) << run.err;
}

} // namespace
