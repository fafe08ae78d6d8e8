// kadrela-cli debit and claim: the rows they print, their refusals and questions, and the
// Debit.dbf they write read back by an independent dBase reader.

#include "run_cli.h"

#include "base/ini_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kadrela::testing {
namespace {

// Each test gets a new initialised folder holding two households in the village SAT: household 1
// is FIZICA and household 2 is JURIDICA, and each has a Pag2 row.
class DebitClaimCommandsTest : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override
    {
        // init creates the tables that the INSERTs below write into. A fatal failure here stops
        // the test body from running.
        ASSERT_EQ(runCli(dir, "--home . init").exitCode, 0);
        sql("INSERT INTO \"" + table("Gospodar.dbf")
            + "\" (IDGOS, SATUL, ROL, NUMEP, TIP) VALUES (1, \"SAT\", \"12\", \"POP ION\", \"FIZICA\"), "
              "(2, \"SAT\", \"13\", \"SC ANA SRL\", \"JURIDICA\")");
        sql("INSERT INTO \"" + table("Pag2.dbf") + "\" (IDGOS, C1S, VA1) VALUES (1, 80, 0), (2, 0, 0)");
    }

    // The path is absolute because the sql command runs without --home.
    std::string table(const std::string &file) const { return (dir.path() / "Data" / file).string(); }

    CliRun cli(const std::string &arguments) { return runCli(dir, "--home . " + arguments); }
    void sql(const std::string &statement)
    {
        // The whole statement goes to the program as one shell-quoted argument, and a failing
        // statement is named in the message.
        ASSERT_EQ(runCli(dir, "sql " + kadrela::testing::shellQuoted(statement)).exitCode, 0) << statement;
    }

    // The data lines of a printed SELECT.
    static int dataLines(const std::string &out)
    {
        int lines = 0;
        for (char c : out)
            lines += c == '\n';
        return lines - 1;
    }

    std::string python(const std::string &program)
    {
        // The program sits inside double quotes, so it must use single quotes itself. Standard
        // error is merged, so an import failure shows up in the compared text.
        return kadrela::testing::processOutput("/usr/bin/python3 -c \"" + program + "\" 2>&1");
    }
};

TEST_F(DebitClaimCommandsTest, DebitAddModifyDeleteWithQuestionsAndRefusals)
{
    // The explanation contains double quotes, which must come through unchanged into DOCJUS.
    auto add = cli("debit add --household 1 --group 'Impozit pe teren intravilan' --categ Vanzare --date 31.12.2013 "
                   "--amount 120 --nr 7 --explanation 'contract \"A\"' --detail Categoria=Vie --detail Zona=C "
                   "--detail Suprafata=0.5");
    ASSERT_EQ(add.exitCode, 0) << add.err;
    EXPECT_EQ(dataLines(add.out), 1);
    // The printed row carries the detail values (Vie, 0.5) and the file and field names PAG4 and
    // AL4C.
    EXPECT_NE(add.out.find("\tVanzare\tVie\t31.12.2013\t01.02.2014\tPAG4\tAL4C\t0.5\t"), std::string::npos) << add.out;
    // The amount 120 is stored and printed as a negative value.
    EXPECT_NE(add.out.find("\t-120\t-120\n"), std::string::npos);

    // The file as another dBase reader sees it.
    const std::string read = python("import dbfread; r=list(dbfread.DBF('" + table("Debit.dbf")
                                    + "'))[0]; print(r['DOCJUS'], r['FISIER'], r['CAMP1'], r['VAL1'], int(r['SUMAINI']), "
                                      "r['PENDATA'])");
    // dbfread reads PENDATA as a date, so it prints 2014-02-01 for the 01.02.2014 shown above.
    // SUMAINI is cast to int so it prints as -120.
    EXPECT_EQ(read, "contract \"A\" PAG4 AL4C 0.5 -120 2014-02-01\n");

    // Refusals exit 1 with the message.
    auto refused = cli("debit add --household 1 --group 'Impozit pe cladiri' --categ Cumparare --date 01.02.2013 "
                       "--amount 10 --detail SupCon1=40 --detail AnCon1=2014");
    // A refusal exits 1 and puts its message on standard error, while leaving out --amount is a
    // usage error that exits 2.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("Anul construirii este incorect!"), std::string::npos) << refused.err;
    EXPECT_EQ(cli("debit add --household 1 --group 'Impozit pe cladiri' --categ Cumparare --date 01.02.2013").exitCode, 2);

    // Something collected: modify asks, delete refuses.
    sql("UPDATE \"" + table("Debit.dbf") + "\" SET SUMAC=-(100) WHERE IDDEB=1");
    // Without an answer the question goes unanswered, so the command exits 1 with the question's
    // text.
    auto unanswered = cli("debit modify --id 1 --amount 150");
    EXPECT_EQ(unanswered.exitCode, 1);
    EXPECT_NE(unanswered.err.find("La acest debit s-a taiat chitanta/OP/N.C.!"), std::string::npos);
    auto modified = cli("debit modify --id 1 --amount 150 --answer DA");
    ASSERT_EQ(modified.exitCode, 0) << modified.err;
    EXPECT_NE(modified.out.find("\tAL4C\t0.5\t"), std::string::npos) << modified.out;
    // The 20 already collected carries over to the new amount: -150 + 20 = -130.
    EXPECT_NE(modified.out.find("\t-150\t-130\n"), std::string::npos) << modified.out;
    auto deleted = cli("debit delete --id 1 --answer DA");
    EXPECT_EQ(deleted.exitCode, 1);
    // Once something has been collected, delete is refused even with DA.
    EXPECT_NE(deleted.err.find("La debitul selectat s-a operat o incasare!"), std::string::npos);

    auto company = cli("debit add --household 2 --group 'Impozit pe cladiri' --categ Cumparare --date 01.02.2013 "
                       "--amount 10 --detail ValInvCon2=5000 --detail Amortizata=DA");
    ASSERT_EQ(company.exitCode, 0) << company.err;
    // For a company the row holds the building columns. INV1 shows NU although no detail gave it.
    EXPECT_NE(company.out.find("\tV1\t5000\tAM1\tDA\tINV1\tNU\t"), std::string::npos) << company.out;
    // Nothing was collected on debit 2, so delete only asks a question, and removing it leaves
    // household 1's debit in place.
    EXPECT_EQ(cli("debit delete --id 2").exitCode, 1); // the question unanswered
    EXPECT_EQ(cli("debit delete --id 2 --answer DA").exitCode, 0);
    EXPECT_EQ(dataLines(cli("debit list --household 2").out), 0);
    EXPECT_EQ(dataLines(cli("debit list --household 1").out), 1);
}

TEST_F(DebitClaimCommandsTest, ClaimsAndTheWholeLocality)
{
    auto add = cli("claim add --household 1 --group Salubritate --current 50 --doc 'PV 3' --nr 3 --date 10.02.2013");
    ASSERT_EQ(add.exitCode, 0) << add.err;
    EXPECT_NE(add.out.find("\t10.02.2013\tSAT\t12\tSalubritate\tSalubritate\tPV 3\t3\t50\t0\t0\tbuc\t1\t0\t0\tM\t50\t0\n"),
              std::string::npos)
        << add.out;
    // Giving both current and arrears in one add is refused with exit 1.
    auto both = cli("claim add --household 1 --group Salubritate --current 50 --arrears 30");
    EXPECT_EQ(both.exitCode, 1);
    EXPECT_NE(both.err.find("Nu puteti adauga si Curent si Restanta simultan!"), std::string::npos);

    // Setting SUMA to 30 on claim 1 makes the delete at the end of this block refuse.
    sql("UPDATE \"" + table("Datorii.dbf") + "\" SET SUMA=30 WHERE IDDAT=1");
    auto modified = cli("claim modify --id 1 --current 60");
    ASSERT_EQ(modified.exitCode, 0) << modified.err;
    EXPECT_NE(modified.out.find("\t60\t0\t0\tbuc\t1\t0\t0\tM\t80\t0\n"), std::string::npos) << modified.out;
    EXPECT_EQ(cli("claim delete --id 1 --answer DA").exitCode, 1);

    // The locality has two households, but only one row is added. Standard error reports 12 lei
    // for the 12.6 that was given.
    auto all = cli("claim add-to-all --locality SAT --group Iluminat --amount 12.6 --houses-only --answer DA");
    ASSERT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(dataLines(all.out), 1);
    EXPECT_NE(all.err.find("in valoare de 12 lei"), std::string::npos) << all.err;
    // Without --answer the question is answered NU, so the command exits 1.
    EXPECT_EQ(cli("claim add-to-all --locality SAT --group Iluminat --amount 12").exitCode, 1); // NU by default

    // Household 1 needs a Pag7 row before fixed-quantity can set LIN3 to 2.
    sql("INSERT INTO \"" + table("Pag7.dbf") + "\" (IDGOS, LIN1, LIN2, LIN3, LIN4, LIN5, LIN6) VALUES (1,0,0,0,0,0,0)");
    auto fixed = cli("claim fixed-quantity --locality SAT --line 3 --quantity 2 --answer DA");
    ASSERT_EQ(fixed.exitCode, 0) << fixed.err;
    EXPECT_EQ(fixed.out, "IDGOS\tLIN1\tLIN2\tLIN3\tLIN4\tLIN5\tLIN6\n1\t0\t0\t2\t0\t0\t0\n");
    // The two rows are claim 1 and the row added by add-to-all.
    EXPECT_EQ(dataLines(cli("claim list --household 1").out), 2);

    // Under the administration lock nothing changes.
    base::IniFile(dir.path() / "Data" / "Kadrela.set").write("SERVER", "ADMINBLOCAT", "DA");
    auto locked = cli("claim add --household 1 --group Salubritate --current 5");
    EXPECT_EQ(locked.exitCode, 1);
    EXPECT_NE(locked.err.find("Nu puteti modifica !"), std::string::npos) << locked.err;
    EXPECT_EQ(cli("debit add --household 1 --group 'Impozit pe cladiri' --categ Taxa --date 01.02.2013 --amount 5").exitCode, 1);
    // The count is still 2, so the refused claim add stored nothing.
    EXPECT_EQ(dataLines(cli("claim list --household 1").out), 2);
}

TEST_F(DebitClaimCommandsTest, GlobalAnswersReachTheQuestionsBeforeTheCommandsOwn)
{
    // This sets up debit 1 on household 2 and claim 1 on household 1, neither with anything
    // collected, so deleting either one only asks a question.
    ASSERT_EQ(cli("debit add --household 2 --group 'Impozit pe cladiri' --categ Cumparare --date 01.02.2013 --amount 10 "
                  "--detail ValInvCon2=5000")
                  .exitCode,
              0);
    ASSERT_EQ(cli("claim add --household 1 --group Salubritate --current 50").exitCode, 0);
    // Each case: the arguments, the exit code, the rows left of the household.
    const struct {
        const char *arguments;
        int exitCode;
        const char *list;
        int rowsLeft;
    } cases[] = {
        {"--answer NU debit delete --id 1", 1, "debit list --household 2", 1},
        {"--answer NU debit delete --id 1 --answer DA", 1, "debit list --household 2", 1}, // the global one is asked first
        {"--answer NU claim delete --id 1", 1, "claim list --household 1", 1},
        {"--answer DA claim delete --id 1", 0, "claim list --household 1", 0},
        {"--answer DA debit delete --id 1", 0, "debit list --household 2", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun run = cli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        // The list is checked after every case, so a later case finds what the earlier ones left.
        EXPECT_EQ(dataLines(cli(c.list).out), c.rowsLeft);
    }
}

TEST_F(DebitClaimCommandsTest, JournalRowsNameTheUserOfTheRun)
{
    // The second transfer gives no --user, and its row is expected to name ADMIN.
    ASSERT_EQ(cli("--user CASIER1 transfer --household 1").exitCode, 0);
    ASSERT_EQ(cli("transfer --household 2").exitCode, 0);
    const CliRun journal = cli("journal");
    ASSERT_EQ(journal.exitCode, 0) << journal.err;
    // POST and UTILIZ are the third and fourth columns; one row per transfer, in order.
    std::vector<std::string> users;
    // Start at the end of the header line so the column names are skipped.
    size_t line = journal.out.find('\n');
    while (line != std::string::npos && line + 1 < journal.out.size()) {
        const size_t end = journal.out.find('\n', line + 1);
        const std::string row = journal.out.substr(line + 1, end - line - 1);
        size_t at = 0;
        // Skipping three tabs puts at on the fourth column. The user name runs from there to the
        // next tab.
        for (int tab = 0; tab < 3; ++tab)
            at = row.find('\t', at) + 1;
        users.push_back(row.substr(at, row.find('\t', at) - at));
        // If the last row had no newline, end would be npos, substr would take the rest of the
        // text and the loop would stop.
        line = end;
    }
    EXPECT_EQ(users, (std::vector<std::string>{"CASIER1", "ADMIN"})) << journal.out;
}

} // namespace
} // namespace kadrela::testing
