// The receipt history on the command line: two receipts cancelled in the wrong and the
// right order, a renumbering onto a used number, the list of cancelled documents.

#include "run_cli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using kadrela::testing::runCli;

// Each test gets a fresh folder holding household 7 in DEALU, roll 12, with a 200/150 building-tax
// balance and both CODCL classification codes filled in.
class HistoryCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The third argument, 1, overwrites any existing KADRELA_REGISTRY, so the registry file is
        // kept inside the test's temporary folder.
        setenv("KADRELA_REGISTRY", (dir / "registry.ini").c_str(), 1);
        ASSERT_EQ(cli("init").exitCode, 0);
        sql("INSERT INTO \"" + data() + "/Gospodar.dbf\" (IDGOS, SATUL, ROL, NUMEP, TIP, NOTAX) VALUES (7, \"DEALU\", \"12\", \"POP ION\", \"FIZICA\", \"NU\")");
        sql("INSERT INTO \"" + data() + "/SoldCalc.dbf\" (IDRES, IDGOS, SATUL, ROL, GRUPA, SUMA, REST) VALUES (31, 7, \"DEALU\", \"12\", \"Impozit pe cladiri\", 200, 150)");
        sql("UPDATE \"" + data() + "/CODCL.dbf\" SET CODCLF=\"07.02.01\", CODCLJ=\"07.02.02\"");
    }

    std::string data() const { return (dir / "Data").string(); }
    kadrela::testing::CliRun cli(const std::string &args) { return runCli(dir, "--home '" + dir.path().string() + "' " + args); }
    void sql(const std::string &statement)
    {
        ASSERT_EQ(cli("sql " + kadrela::testing::shellQuoted(statement)).exitCode, 0) << statement;
    }
    // The raw output of the query is returned so that a whole snapshot can be compared before and
    // after.
    std::string balance() { return cli("sql 'SELECT SUMA, REST FROM \"" + data() + "/SoldCalc.dbf\"'").out; }
    // DISTINCT with ORDER BY lists each receipt id once, in ascending order. The test reads the
    // first value as the first receipt.
    std::string idchits() { return cli("sql 'SELECT DISTINCT IDCHIT FROM \"" + data() + "/Chitante.dbf\" ORDER BY IDCHIT'").out; }

    kadrela::testing::TempDir dir;
};

TEST_F(HistoryCommandTest, CancelNewestFirstRenumberAndList)
{
    const std::string start = balance();
    // Both payments use the date 15.05.2013, the day the cancelled list is later filtered on.
    ASSERT_EQ(cli("--today 15.05.2013 collect --household 7 --pay 'Impozit pe cladiri=100'").exitCode, 0);
    const std::string afterFirst = balance();
    ASSERT_EQ(cli("--today 15.05.2013 collect --household 7 --pay 'Impozit pe cladiri=60'").exitCode, 0);
    // "IDCHIT\n<first>\n<second>\n"
    const std::string ids = idchits();
    // Example: with ids "IDCHIT\n3\n4\n", nl1 is 6 and nl2 is 8.
    const auto nl1 = ids.find('\n'), nl2 = ids.find('\n', nl1 + 1);
    // For that example, first = substr(7, 1) = "3". The size is 11, so second = substr(9, 11-8-2)
    // = "4". The -2 drops the trailing newline.
    const std::string first = ids.substr(nl1 + 1, nl2 - nl1 - 1), second = ids.substr(nl2 + 1, ids.size() - nl2 - 2);

    auto run = cli("history list --household 7");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(first + " | CHIT. seria"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("| 60 |"), std::string::npos) << run.out;

    // The older receipt cannot be cancelled while a newer one exists.
    run = cli("--answer DA history cancel " + first);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE((run.out + run.err).find("Nu puteti anula decat ultima chitanta!"), std::string::npos);

    run = cli("history renumber " + second + " --series " + "X --number 5");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The first receipt's number is taken.
    const std::string firstNumber = cli("sql 'SELECT SERIA, NR FROM \"" + data() + "/Chitante.dbf\" WHERE IDCHIT=" + first + "'").out;
    // The output is "SERIA\tNR\n<seria>\t<nr>\n". This finds the tab on the data line, after the
    // header.
    const auto tab = firstNumber.find('\t', firstNumber.find('\n'));
    const std::string seria = firstNumber.substr(firstNumber.find('\n') + 1, tab - firstNumber.find('\n') - 1);
    const std::string nr = firstNumber.substr(tab + 1, firstNumber.size() - tab - 2);
    // Renumbering the second receipt onto the first receipt's series and number is refused as a
    // duplicate.
    run = cli("history renumber " + second + " --series '" + seria + "' --number " + nr);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE((run.out + run.err).find("Mai exista chitanta aceasta"), std::string::npos) << run.out << run.err;

    // A reprint: the receipt again as a PDF, and a journal row; nothing to print, nothing written.
    const std::string pdf = (dir / "again.pdf").string();
    run = cli("history reprint " + second + " '" + pdf + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(std::system(("pdftotext '" + pdf + "' - | grep -q 'POP ION'").c_str()), 0);
    // An unknown receipt id fails before any PDF is written.
    run = cli("history reprint 999999 '" + (dir / "none.pdf").string() + "'");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE((run.out + run.err).find("Nu aveti ce lista!"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "none.pdf"));
    const std::string journal = cli("journal").out;
    // find equals rfind only when the entry occurs at most once, so the failed reprint added no
    // journal row. The next line checks that the entry is there at all.
    EXPECT_EQ(journal.find("Retiparire document"), journal.rfind("Retiparire document")) << journal;
    EXPECT_NE(journal.find("Retiparire document"), std::string::npos) << journal;

    // Cancelling the newest receipt first restores the balance that followed the first payment.
    // Cancelling the older one then restores the starting balance.
    ASSERT_EQ(cli("--answer DA history cancel " + second).exitCode, 0);
    EXPECT_EQ(balance(), afterFirst);
    ASSERT_EQ(cli("--answer DA history cancel " + first).exitCode, 0);
    EXPECT_EQ(balance(), start);

    run = cli("history cancelled --from 15.05.2013 --to 15.05.2013");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Two cancelled receipts total 160, which is 100 + 60. The second is listed under its new
    // number, X nr.5.
    EXPECT_NE(run.out.find("TOTAL | 2 | 160\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("X nr.5 / 15.05.2013"), std::string::npos) << run.out;
    EXPECT_NE(cli("journal").out.find("Anulare document"), std::string::npos);

    EXPECT_EQ(cli("--answer DA history delete " + second).exitCode, 0);
    // Only the first receipt's id remains after the delete.
    EXPECT_EQ(idchits(), "IDCHIT\n" + first + "\n");
    // history list without --household is a usage error.
    EXPECT_EQ(cli("history list").exitCode, 2);
}

} // namespace
