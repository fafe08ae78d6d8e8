// kadrela-cli xls: a built-in template written to a file, filled from a query with header
// markers as the lists fill it, and dumped cell by cell; bad input ends with a message on
// stderr and a non-zero exit code.

#include "run_cli.h"
#include "xlrd_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

using kadrela::testing::CliRun;

// Runs the xls subcommands of kadrela-cli in a temporary directory and checks their exit codes,
// standard output and standard error. The first test chains commands on shared files: an sql
// table, a template written to Model.xls, a fill into Lista.xls, then a dump of Lista.xls. The
// amounts test fills the same template once per typed value and reads the numeric cells back with
// Python's xlrd. The last test runs bad commands and checks each message and exit code, and that
// none of them leaves an output workbook.
CliRun cli(const kadrela::testing::TempDir &dir, const std::string &arguments)
{
    // Every command gets --home . in front, so the helper's callers pass only the subcommand and
    // its options.
    return kadrela::testing::runCli(dir, "--home . " + arguments);
}

TEST(XlsCommand, TemplateFillFromAQueryAndDump)
{
    kadrela::testing::TempDir dir;
    // The table path is absolute and contains a slash and a dot, so each statement wraps it in
    // double quotes.
    const std::string table = (dir / "Plati.dbf").string();
    ASSERT_EQ(cli(dir, "sql 'CREATE TABLE \"" + table + "\" (DATAI DATE, DOCJUS CHAR(50), PLATIT DECIMAL(6,0))'").exitCode, 0);
    // The non-ASCII letter must come back unchanged from the dump at the end of the test.
    ASSERT_EQ(cli(dir, "sql 'INSERT INTO \"" + table + "\" VALUES (\"05.01.2013\", \"Factura ENEL ş\", 120)'").exitCode, 0);
    ASSERT_EQ(cli(dir, "sql 'INSERT INTO \"" + table + "\" VALUES (\"07.01.2013\", \"Chirie\", 300)'").exitCode, 0);

    CliRun r = cli(dir, "xls template ListPlat Model.xls");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The --set value replaces the #PERIOADA marker as text, and the --rows query supplies one
    // sheet row per record, in DATAI order.
    r = cli(dir, "xls fill --template Model.xls --out Lista.xls --set '#PERIOADA=01.01.2013 - 31.01.2013' "
                 "--rows 'SELECT DATAI, DOCJUS, PLATIT FROM \"" + table + "\" ORDER BY DATAI'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = cli(dir, "xls dump Lista.xls");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Each dumped line holds a row, a column and a value, separated by tabs.
    EXPECT_NE(r.out.find("3\t1\t01.01.2013 - 31.01.2013\n"), std::string::npos) << r.out;
    // Dates arrive as spreadsheet day numbers: 05.01.2013 is 41279 and 07.01.2013 two days later
    // is 41281. Column 1 numbers the rows from 1.
    EXPECT_NE(r.out.find("7\t1\t1\n7\t2\t41279\n7\t3\tFactura ENEL ş\n7\t4\t120\n"), std::string::npos) << r.out;
    // The row after the data holds the TOTAL label and the sum of the PLATIT column, 120 + 300 =
    // 420.
    EXPECT_NE(r.out.find("8\t1\t2\n8\t2\t41281\n8\t3\tChirie\n8\t4\t300\n9\t3\tTOTAL\n9\t4\t420\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("#"), std::string::npos) << "no marker left: " << r.out;
}

// A typed amount reaches the cell as the number nearest to what was typed: large amounts
// with all four decimals, more decimals than money keeps (rounded to four, ties to even),
// negative amounts.
TEST(XlsCommand, AmountsReachTheCellAsTyped)
{
    kadrela::testing::TempDir dir;
    ASSERT_EQ(cli(dir, "xls template RegCasa Model.xls").exitCode, 0);
    struct Case {
        const char *typed;
        const char *cell; // as Python reads the number
    };
    // Ties round to even: 12.34565 has a 5 in the fifth decimal and an even fourth digit, so the
    // result stays 12.3456.
    const Case cases[] = {
        {"1,234,567,890.1234", "1234567890.1234"},
        {"98765432109.9999", "98765432109.9999"},
        {"0.1", "0.1"},
        {"12.34565", "12.3456"},
        {"-7003.0051", "-7003.0051"},
    };
    for (const Case &c : cases) {
        const CliRun r = cli(dir, std::string("xls fill --template Model.xls --out Lista.xls --answer DA --number '#SOLDINI=")
                                      + c.typed + "'");
        ASSERT_EQ(r.exitCode, 0) << c.typed << ": " << r.err;
        // Cell type 2 is xlrd's number type. Python compares floats exactly, so the cell must hold
        // the double nearest to the expected literal. An empty return means the check passed.
        EXPECT_EQ(kadrela::testing::xlrdCheck(dir / "Lista.xls",
                                              std::string("found = [sh.cell_value(r, c) for r in range(sh.nrows) "
                                                          "for c in range(sh.ncols) if sh.cell_type(r, c) == 2]\n"
                                                          "check(")
                                                  + c.cell + " in found, repr(found))"),
                  "")
            << c.typed;
    }
}

TEST(XlsCommand, BadInputIsReported)
{
    kadrela::testing::TempDir dir;
    // A plain text file with an .xls name reaches the workbook reader and must be rejected as not
    // a workbook.
    std::ofstream(dir / "text.xls") << "not a workbook";
    struct Case {
        const char *arguments;
        int exitCode;
        const char *message;
    };
    // In these cases exit code 1 goes with files or templates that cannot be used, and 2 goes with
    // missing options, a malformed amount or an unknown subcommand.
    const Case cases[] = {
        {"xls dump text.xls", 1, "not an Excel 97 workbook"},
        {"xls dump missing.xls", 1, "Cannot open the workbook"},
        {"xls template NUEXISTA x.xls", 1, "No built-in spreadsheet template named NUEXISTA"},
        {"xls fill --template missing.xls --out o.xls", 1, "Template not found"},
        {"xls fill --template text.xls --out o.xls", 1, "not an Excel 97 workbook"},
        {"xls fill --out o.xls", 2, "missing --template"},
        {"xls fill --template t.xls --out o.xls --number '#S=abc'", 2, "#S takes an amount"},
        {"xls frobnicate", 2, "unknown subcommand"},
    };
    for (const Case &c : cases) {
        const CliRun r = cli(dir, c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
    }
    // No failing fill may leave o.xls behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "o.xls"));
}

} // namespace
