// The cash register book and the centralizers on the command line.

#include "run_cli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using kadrela::testing::runCli;

class CashbookCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry is pointed at the temporary folder so that init and the commands never
        // touch the user's own registry.
        setenv("KADRELA_REGISTRY", (dir / "registry.ini").c_str(), 1);
        ASSERT_EQ(cli("init").exitCode, 0);
        // Household 7 with roll 12 in DEALU. Claim 31 below belongs to it, with 150 still owed on
        // the building tax, which the collect in the test pays 100 of.
        sql("INSERT INTO \"" + data() + "/Gospodar.dbf\" (IDGOS, SATUL, ROL, NUMEP, TIP, NOTAX) VALUES (7, \"DEALU\", \"12\", \"POP ION\", \"FIZICA\", \"NU\")");
        sql("INSERT INTO \"" + data() + "/SoldCalc.dbf\" (IDRES, IDGOS, SATUL, ROL, GRUPA, SUMA, REST) VALUES (31, 7, \"DEALU\", \"12\", \"Impozit pe cladiri\", 200, 150)");
        // The account codes that centrz reports the receipt under.
        sql("UPDATE \"" + data() + "/CODCL.dbf\" SET CODCLF=\"07.02.01\", CODCLJ=\"07.02.02\"");
    }

    std::string data() const { return (dir / "Data").string(); }
    // The quotes around the path let the shell pass it as one word even if it contains spaces.
    kadrela::testing::CliRun cli(const std::string &args) { return runCli(dir, "--home '" + dir.path().string() + "' " + args); }
    void sql(const std::string &statement)
    {
        ASSERT_EQ(cli("sql " + kadrela::testing::shellQuoted(statement)).exitCode, 0) << statement;
    }

    kadrela::testing::TempDir dir;
};

TEST_F(CashbookCommandTest, BookAndListsOfADay)
{
    // The --today option puts the receipt on 15.05.2013, the day the cash book is checked.
    ASSERT_EQ(cli("--today 15.05.2013 collect --household 7 --pay 'Impozit pe cladiri=100'").exitCode, 0);
    ASSERT_EQ(cli("cashbook add --date 14.05.2013 --docjus Ridicare --in 500").exitCode, 0);
    // A quote inside --docjus must come through intact into the book's line.
    const auto added = cli("cashbook add --date 15.05.2013 --docjus 'Depunere \"banca\"' --out 30");
    ASSERT_EQ(added.exitCode, 0) << added.err;
    // A blank --docjus is refused with exit 1, not a usage error.
    EXPECT_EQ(cli("cashbook add --date 15.05.2013 --docjus ' ' --out 30").exitCode, 1);

    auto run = cli("cashbook show --from 15.05.2013 --to 16.05.2013");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The previous balance on 15.05 is the 500 taken in on 14.05.
    EXPECT_NE(run.out.find("15.05.2013\nSold precedent : 500\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("| Depunere \"banca\" | 30 | 0 | ADMIN\n"), std::string::npos) << run.out;
    // 500 + 100 collected - 30 paid = 570, which opens 16.05.
    EXPECT_NE(run.out.find("Total incasat : 100\nTotal platit : 30\nDe reportat : 570\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("16.05.2013\nSold precedent : 570\n"), std::string::npos) << run.out;

    // The first line of the add output is the new row's identifier.
    const std::string idrc = added.out.substr(0, added.out.find('\n'));
    EXPECT_EQ(cli("cashbook modify " + idrc + " --date 15.05.2013 --docjus Depunere --out 40").exitCode, 0);
    EXPECT_EQ(cli("cashbook modify -1 --date 15.05.2013 --docjus Depunere --out 40").exitCode, 1);
    // Raising the payment to 40 gives 500 + 100 - 40 = 560.
    EXPECT_NE(cli("cashbook show --from 15.05.2013 --to 15.05.2013").out.find("De reportat : 560\n"), std::string::npos);

    run = cli("cashbook xls --date 15.05.2013 '" + (dir / "r.xls").string() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Sold precedent\t500\nTotal incasat\t100\nTotal platit\t40\nDe reportat\t560\n");
    // Two days on one page: nothing brought forward, both days' lines.
    run = cli("cashbook xls --from 14.05.2013 --to 15.05.2013 '" + (dir / "r2.xls").string() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Over a range nothing is brought forward from before it, so it opens at 0 and takes in both
    // days, 500 + 100 = 600, still ending at 560.
    EXPECT_EQ(run.out, "Sold precedent\t0\nTotal incasat\t600\nTotal platit\t40\nDe reportat\t560\n");
    EXPECT_EQ(cli("cashbook xls --from 15.05.2013 --to 14.05.2013 x.xls").exitCode, 1);
    // --date combined with --from is a usage error (exit 2); a reversed range is exit 1.
    EXPECT_EQ(cli("cashbook xls --date 15.05.2013 --from 15.05.2013 x.xls").exitCode, 2);
    run = cli("centralizer listac --from 15.05.2013 --to 15.05.2013 '" + (dir / "l.xls").string() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Documente\t1\nTOTAL\t100\n");
    run = cli("centralizer plati --from 01.05.2013 --to 31.05.2013 '" + (dir / "p.xls").string() + "'");
    EXPECT_EQ(run.out, "Plati\t1\nTOTAL\t40\n");
    EXPECT_EQ(cli("centralizer centot --from 16.05.2013 --to 15.05.2013 x.xls").exitCode, 1);
    // The summaries by claim and by account: the receipt under the building tax's account.
    run = cli("centralizer bord --from 15.05.2013 --to 15.05.2013 '" + (dir / "b.xls").string() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Documente\t1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("TOTAL general\t100\n"), std::string::npos) << run.out;
    run = cli("centralizer centrz --from 15.05.2013 --to 15.05.2013 '" + (dir / "z.xls").string() + "'");
    // 07.02.01 is the CODCLF value set in SetUp, not the CODCLJ value.
    EXPECT_NE(run.out.find("Cont / 07.02.01 / Total.\t100\n"), std::string::npos) << run.out;
    run = cli("centralizer compensari --from 15.05.2013 --to 15.05.2013 '" + (dir / "n.xls").string() + "'");
    EXPECT_EQ(run.out, "Documente\t0\nTOTAL general\t0\n");

    run = cli("centralizer bordcen --from 15.05.2013 --to 15.05.2013 '" + (dir / "bc.xls").string() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("TOTAL GENERAL\t100\n"), std::string::npos) << run.out;
    run = cli("centralizer incram --from 15.05.2013 --to 15.05.2013 '" + (dir / "ir.xls").string() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Ramasita incasata\t0\nMajorari incasate\t0\n") << "the receipt paid the current tax";

    EXPECT_EQ(cli("--answer DA cashbook delete " + idrc).exitCode, 0);
    // With the payment deleted, 15.05 ends at 500 + 100 = 600.
    EXPECT_NE(cli("cashbook show --from 15.05.2013 --to 15.05.2013").out.find("De reportat : 600\n"), std::string::npos);

    // A stored row whose TOTAL is not its parts: the day does not reconcile, exit 1.
    sql("UPDATE \"" + data() + "/Chitante.dbf\" SET TOTAL=TOTAL-1");
    run = cli("cashbook show --from 15.05.2013 --to 15.05.2013");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("ATENTIE: centralizatoarele zilnice insumeaza 99 lei, chitantele memorate din 15.05.2013"
                           " insumeaza 100 lei (diferenta 1 lei)!"),
              std::string::npos)
        << run.out;
}

} // namespace
