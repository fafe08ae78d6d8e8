// The printed documents from the command line: receipt show|pdf and rollpage, the PDFs read
// back with pdftotext and the spreadsheet with xlrd.

#include "run_cli.h"
#include "xlrd_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using kadrela::testing::runCli;

std::string capture(const std::string &command) { return kadrela::testing::processOutput(command); }

// Restarting each search at `at + 1` counts overlapping matches, so "aa" in "aaa" counts 2. An
// empty `what` matches at every position, giving text.size() + 1.
size_t occurrences(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Each test gets a fresh temp folder after init, with household 7 (roll 12) and one balance row.
// It also gets the locality and town hall names that the printed receipt headers read from
// Ini.dbf.
class PrintCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before init, with overwrite, so every run in this test uses a registry file inside
        // its own temp folder rather than one left by an earlier test.
        setenv("KADRELA_REGISTRY", (dir / "registry.ini").c_str(), 1);
        // A fatal failure in SetUp keeps gtest from running the test body.
        ASSERT_EQ(cli("init").exitCode, 0);
        sql("INSERT INTO \"" + data() + "/Gospodar.dbf\" (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, NOTAX) VALUES (7, \"DEALU\","
            " \"12\", \"POP ION\", \"1800101123456\", \"STR. MARE 1\", \"FIZICA\", \"NU\")");
        sql("INSERT INTO \"" + data() + "/SoldCalc.dbf\" (IDRES, IDGOS, GRUPA, DATORI, MAJORI) VALUES (31, 7, \"Impozit pe cladiri\", 100, 10)");
        // Stored in mixed case: the receipt test expects "DUZEVUD" on its own line, so the printer
        // must upper-case it.
        sql("UPDATE \"" + data() + "/Ini.dbf\" SET VALOARE=\"Duzevud\" WHERE NUME=\"LocalitateaLab\"");
        sql("UPDATE \"" + data() + "/Ini.dbf\" SET VALOARE=\"PRIMARIA COMUNEI DUZEVUD\" WHERE NUME=\"PrimariaLab\"");
    }

    std::string data() const { return (dir / "Data").string(); }
    // Every run passes --home with the temp folder, so all commands act on the Data tree made by
    // init.
    kadrela::testing::CliRun cli(const std::string &args) { return runCli(dir, "--home '" + dir.path().string() + "' " + args); }
    void sql(const std::string &statement)
    {
        ASSERT_EQ(cli("sql " + kadrela::testing::shellQuoted(statement)).exitCode, 0) << statement;
    }
    // One stored line of document `idchit`.
    void line(int64_t idchit, const std::string &grupa, int curent, int restanta = 0, const char *tip = "C")
    {
        // Calls with the same `idchit` add lines to one document: household 7, series AB, number
        // 41, dated 15.05.2013. TOTAL is stored as curent + restanta, so line(5, ..., 150, 100)
        // stores 250.
        sql("INSERT INTO \"" + data() + "/Chitante.dbf\" (IDCHIT, IDGOS, SERIA, NR, DATAI, ROL, GRUPA, CODCLAS, NUMEP, CNP,"
            " ADRESA, TIPF, PLATNUME, INCANUME, LEGITIMA, RESTANTA, CURENT, TOTAL, TIP) VALUES ("
            + std::to_string(idchit) + ", 7, \"AB\", 41, \"15.05.2013\", \"12\", \"" + grupa + "\", \"07.01.01\", \"POP ION\","
            " \"1800101123456\", \"STR. MARE 1\", \"F\", \"POP ANA\", \"CASIER1\", \"L-12\", " + std::to_string(restanta) + ", "
            + std::to_string(curent) + ", " + std::to_string(curent + restanta) + ", \"" + tip + "\")");
    }
    // -layout keeps each printed row on one text line, which the grep patterns below rely on. "-"
    // sends the text to standard output.
    std::string pdfText(const std::string &file) { return capture("pdftotext -layout '" + file + "' -"); }

    kadrela::testing::TempDir dir;
};

TEST_F(PrintCommandsTest, ReceiptPdfHoldsTwoCopiesOfLinesTotalsAndTheSealNote)
{
    line(5, "Impozit pe cladiri", 150, 100);
    line(5, "Salubritate", 60);
    const std::string file = (dir / "chit.pdf").string();
    const auto run = cli("receipt pdf 5 '" + file + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto text = pdfText(file);
    // Header and footer texts appear twice because one page holds two copies of the receipt.
    EXPECT_EQ(occurrences(text, "CHITANTA"), 2u) << text;
    EXPECT_EQ(occurrences(text, "PENTRU CREANTE ALE BUGETELOR LOCALE"), 2u);
    EXPECT_EQ(occurrences(text, "PRIMARIA COMUNEI DUZEVUD"), 2u);
    EXPECT_EQ(occurrences(text, "DUZEVUD\n"), 2u) << "the town hall's locality in upper case";
    EXPECT_EQ(occurrences(text, "sigiliul autoritatii administratiei publice locale."), 2u);
    EXPECT_EQ(occurrences(text, "POP ANA"), 2u);
    EXPECT_EQ(occurrences(text, "CASIER1"), 2u);
    EXPECT_EQ(occurrences(text, "15.05.2013"), 2u);
    EXPECT_NE(text.find("Seria AB"), std::string::npos);
    // The two lines: claim, code, current, arrears, increases, reduction, total.
    EXPECT_EQ(capture("pdftotext -layout '" + file + "' - | grep -cE 'Impozit pe cladiri - +07.01.01 +150 +100 +0 +0 +250'"), "2\n");
    EXPECT_EQ(capture("pdftotext -layout '" + file + "' - | grep -cE 'Salubritate - +07.01.01 +60 +0 +0 +0 +60'"), "2\n");
    // "T ?O ?T ?A ?L" accepts the spaced-out heading. Totals are 150+60=210 current, 100 arrears
    // and 250+60=310 in all, found once per copy.
    EXPECT_EQ(capture("pdftotext -layout '" + file + "' - | grep -cE 'T ?O ?T ?A ?L +210 +100 +0 +0 +310'"), "2\n");
    // Two lines with both copies still fit on one page.
    EXPECT_EQ(capture("pdfinfo '" + file + "' | grep -cE '^Pages: +1$'"), "1\n");
}

TEST_F(PrintCommandsTest, NineLinesPrintOnTwoPagesWithTheWholeTotal)
{
    // Nine lines of 10, 20, ... 90 lei sum to 450.
    for (int k = 1; k <= 9; ++k)
        line(6, "Taxa " + std::to_string(k), 10 * k);
    const std::string file = (dir / "nine.pdf").string();
    const auto run = cli("receipt pdf 6 '" + file + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(capture("pdfinfo '" + file + "' | grep -cE '^Pages: +2$'"), "1\n");
    // -f 2 -l 2 limits the text to page 2, which must hold only the ninth line, so the first page
    // carries eight.
    const auto second = capture("pdftotext -f 2 -l 2 -layout '" + file + "' -");
    EXPECT_NE(second.find("Taxa 9"), std::string::npos) << second;
    EXPECT_EQ(second.find("Taxa 8"), std::string::npos);
    EXPECT_EQ(occurrences(second, "Pagina 2 / 2"), 2u);
    // The whole total is printed on both pages and in both copies: 2 pages × 2 copies = 4 matches.
    EXPECT_EQ(capture("pdftotext -layout '" + file + "' - | grep -cE 'T ?O ?T ?A ?L +450 +0 +0 +0 +450'"), "4\n");
}

TEST_F(PrintCommandsTest, ReceiptShowAndNothingToPrint)
{
    line(5, "Impozit pe cladiri", 150, 100);
    // Document 8 has one line of type "O" with a negative current amount; showing or printing it
    // fails with exit 1.
    line(8, "Impozit pe cladiri", -40, 0, "O");
    auto run = cli("receipt show 5");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The dash stands between the group and its explanation, also an empty one.
    EXPECT_NE(run.out.find("Impozit pe cladiri - \t07.01.01\t150\t100\t0\t0\t250\n"), std::string::npos) << run.out;
    // A PDF that cannot be written: the cashier is told to print again from the history.
    const auto unwritable = cli("receipt pdf 5 '" + (dir / "no such folder" / "chit.pdf").string() + "'");
    EXPECT_EQ(unwritable.exitCode, 1);
    // The two sentences are joined by a carriage return, matched literally.
    EXPECT_NE(unwritable.err.find("Imprimanta nu este pregatita sau nu este instalata!\rIntrati la istoric chitante si listati din nou!"),
              std::string::npos) << unwritable.err;
    // Only document 5's line counts: 150 current plus 100 arrears gives 250.
    EXPECT_NE(run.out.find("T O T A L\t\t150\t100\t0\t0\t250\n"), std::string::npos);
    run = cli("receipt show 8");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Chitanta nu contine nimic!"), std::string::npos) << run.err;
    const std::string file = (dir / "none.pdf").string();
    EXPECT_EQ(cli("receipt pdf 8 '" + file + "'").exitCode, 1);
    // A non-numeric document id exits 2, unlike a document with nothing to print (exit 1).
    EXPECT_EQ(cli("receipt pdf x '" + file + "'").exitCode, 2);
}

TEST_F(PrintCommandsTest, RollPageAsTextPdfAndSpreadsheet)
{
    line(5, "Impozit pe cladiri", 0, 100);
    auto run = cli("rollpage --household 7");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A roll-page row per source: the opening balance from SoldCalc (100 owed, 10 increases), the
    // 2013 debit, and receipt 41 named by its number and date. The fines group follows with zeros
    // although no data was stored for it.
    EXPECT_EQ(run.out,
              "IMPOZIT PE CLADIRI\tL.R. / L.P.\t100\t0\t100\t10\n"
              "IMPOZIT PE CLADIRI\tDebit 2013\t0\t0\t100\t0\n"
              "IMPOZIT PE CLADIRI\tChit.41/15.05.2013\t0\t100\t0\t0\n"
              "AMENZI\tL.R. / L.P.\t0\t0\t0\t0\n");

    const std::string pdf = (dir / "rol.pdf").string();
    ASSERT_EQ(cli("rollpage --household 7 --pdf '" + pdf + "'").exitCode, 0);
    const auto text = pdfText(pdf);
    EXPECT_NE(text.find("Contribuabil :"), std::string::npos) << text;
    EXPECT_NE(text.find("POP ION"), std::string::npos);
    EXPECT_EQ(capture("pdftotext -layout '" + pdf + "' - | grep -cE 'Chit.41/15.05.2013 +0 +100 +0 +0'"), "1\n");

    const std::string xls = (dir / "rol.xls").string();
    ASSERT_EQ(cli("rollpage --household 7 --xls '" + xls + "'").exitCode, 0);
    const auto cells = kadrela::testing::xlrdPrint(xls, "print(v(0, 0)); print(v(1, 9))\n"
                                                        "print([v(r, 3) for r in range(sh.nrows)][-4:]); print(v(sh.nrows - 2, 7))");
    // xlrd returns numeric cells as floats, hence 100.0. The last four labels end with the fines
    // group's opening row.
    EXPECT_EQ(cells, "Localitatea :DEALU\n12\n['L.R. / L.P.', 'Debit 2013', 'Chit.41/15.05.2013', 'L.R. / L.P.']\n100.0\n");

    // No household 99 exits 1; a missing --household is a usage error, exit 2.
    EXPECT_EQ(cli("rollpage --household 99").exitCode, 1);
    EXPECT_EQ(cli("rollpage").exitCode, 2);
}

} // namespace
