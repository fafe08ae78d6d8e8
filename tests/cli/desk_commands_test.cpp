// The cashier's desk on the command line: majorare, balance and collect on a data folder
// made by init.

#include "run_cli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

    // An accounting note moves the credit to the worked group (42 of arrears, 8 of increases),
    // then a receipt pays the rest, 217 (58 + 2 + 5 on arrears, 150 + 2 current), with its
    // increases of this year booked as current.
    run = cli("--today 15.05.2013 collect --household 7 --pay 'Impozit pe cladiri=50' --pay 'Impozit pe teren intravilan=-50' --number 3");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = cli("--today 15.05.2013 --user ADMIN collect --household 7 --pay 'Impozit pe cladiri=217' --payer 'ANA  POP'"
              " --detail 'Impozit pe cladiri:MAJOR=0' --detail 'Impozit pe cladiri:CURENT=157'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\tANA POP\tADMIN\t\t58\t2\t0\t157\t0\t0\t217\tC\n"), std::string::npos) << run.out;
    EXPECT_EQ(receipts(), "TIP\tNR\tGRUPA\tTOTAL\n"
                          "N\t3\tImpozit pe cladiri\t50\n"
                          "N\t3\tImpozit pe teren intravilan\t-50\n"
                          "C\t1\tImpozit pe cladiri\t217\n");
    EXPECT_NE(cli("--today 15.05.2013 balance --household 7").out.find("Total datorie\t0\n"), std::string::npos);

    // A payment line that is not in the balance is refused.
    run = cli("--today 15.05.2013 collect --household 7 --pay 'Taxa pe nimic=5'");
    EXPECT_EQ(run.exitCode, 1);
}

} // namespace
