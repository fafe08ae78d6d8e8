// kadrela-cli household and page: the register's dialog checks and questions, the page store
// with its refusals, the household lock and the journal, and the tables read back by an
// independent dBase reader.

#include "run_cli.h"

#include "base/ini_file.h"
#include "storage/household_lock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace kadrela::testing {
namespace {

// Fixture for the household and page tests: each test gets its own temporary folder, and every
// command runs with "--home ." inside it, so all tables live under that folder's Data.
class RegisterCommandsTest : public ::testing::Test {
protected:
    TempDir dir;

    // runCli changes into the temporary folder first, so "." is that folder and init creates the
    // Data tables every later command and dbfread call reads.
    void SetUp() override { ASSERT_EQ(runCli(dir, "--home . init").exitCode, 0); }

    std::filesystem::path data() const { return dir.path() / "Data"; }
    std::string table(const std::string &file) const { return (data() / file).string(); }
    CliRun cli(const std::string &arguments) { return runCli(dir, "--home . " + arguments); }

    // What dbfread finds: the program's print() output.
    std::string dbf(const std::string &program)
    {
        // The Python program sits inside double quotes in a shell command, so it must not contain
        // double quotes, dollar signs or backticks. The "\n" becomes a real newline, which splits
        // the import from the program. 2>&1 sends Python errors into the compared output, so a
        // reader failure shows up as a mismatch rather than as empty text.
        const std::string command = "cd '" + data().string() + "' && /usr/bin/python3 -c \"import dbfread\n" + program + "\" 2>&1";
        return kadrela::testing::processOutput(command);
    }
    // The household's row of a page table as dbfread reads it, the named fields only.
    std::string pageRow(const std::string &file, int idgos, const std::string &fields)
    {
        // g turns whole floats into ints, so a stored 1200.0 prints as 1200 and 0.0 as 0. The
        // count of matching rows comes first: with no fields the output is just "1\n" for one row,
        // and a missing household prints "0".
        return dbf("g=lambda v: int(v) if isinstance(v, float) and v.is_integer() else v\n"
                   "r=[r for r in dbfread.DBF('" + file + "') if r['IDGOS']==" + std::to_string(idgos)
                   + "]\nprint(len(r), *([g(r[0][f]) for f in '" + fields + "'.split()] if r else []))");
    }
    // Each journal row becomes an (OPERATIE, IDGOS, ROL, DETALII) tuple in file order, so a full
    // comparison also checks the order of the operations.
    std::string journal() { return dbf("print([(r['OPERATIE'], r['IDGOS'], r['ROL'], r['DETALII']) for r in dbfread.DBF('Jurnal.dbf')])"); }

    // Counts newlines minus one for the header, so "header\nrow\n" gives 1. Text that does not end
    // in a newline is undercounted, and empty output gives -1.
    static int dataLines(const std::string &out)
    {
        int lines = 0;
        for (char c : out)
            lines += c == '\n';
        return lines - 1;
    }
};

TEST_F(RegisterCommandsTest, HouseholdsAreAddedModifiedAndDeletedWithTheDialogsChecksAndQuestions)
{
    // The name has two spaces and the village is lower case; the stored row is expected with both
    // normalised.
    auto first = cli("household add --satul podeni --numep 'pop  ion' --adresa 'STR. MORII NR. 7' --scclad DA --scte 15");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // Output is a header plus the new household's row.
    EXPECT_EQ(dataLines(first.out), 1);
    // Upper case as the fields show it, the name squeezed, the suggested roll 1.
    EXPECT_EQ(dbf("r=list(dbfread.DBF('Gospodar.dbf'))[0]\nprint(r['SATUL'], r['ROL'], r['NUMEP'], r['ADRESA'], r['SCCLAD'], "
                  "r['SCCC'], int(r['SCTE']), r['TIP'], r['NOTAX'])"),
              "PODENI 1 POP ION STR. MORII NR. 7 DA NU 15 FIZICA NU\n");
    // The new household has its seven page rows.
    for (const char *page : {"Pag1.dbf", "Pag2.dbf", "Pag4.dbf", "Pag5.dbf", "Pag6.dbf", "Pag7.dbf", "Pag8.dbf"})
        EXPECT_EQ(pageRow(page, 1, ""), "1\n") << page;

    // Each case: the arguments, the exit code, what stderr says.
    const struct {
        // Passed to the shell exactly as written after "--home . ".
        const char *arguments;
        // 1 for a refusal by the register's checks, 2 for a malformed command line, going by the
        // cases below.
        int exitCode;
        // Only needs to appear somewhere in stderr, so a case can match just part of the text.
        const char *message;
    } cases[] = {
        {"household add --numep 'ANA'", 1, "Lipseste Localitatea!"},
        {"household add --satul PODENI", 1, "Lipseste Capul de gospodarie!"},
        {"household add --satul PODENI --numep ANA --cnp 3010101000017", 1, "CNP / CUI incorect!"},
        {"household add --satul DEALU --rol 1 --numep ANA", 1, "Numarul unic de ROL exista deja!"},
        {"household add --satul DEALU --rol 1 --numep ANA --answer NU", 1, "Numarul unic de ROL exista deja!"},
        {"household add --satul PODENI --nume ANA", 2, "unknown option --nume"},
        {"household add --satul PODENI --numep ANA --tip FIRMA", 2, "--tip takes FIZICA or JURIDICA"},
        {"household add --satul PODENI --numep ANA --rol 1234567890", 2, "--rol takes at most 9 characters"},
        {"household add --satul PODENI --numep ANA --scte 1000000", 2, "--scte"},
        {"household add --satul PODENI --numep ANA --notax DA", 2, "Fara majorari"},
        {"household show --household 99", 1, "no household 99"},
        {"household delete --household 1 --satul PODENI", 2, "unknown option --satul"},
        {"household list --household 1", 2, "unknown option --household"},
    };
    // The first household, roll 1 in PODENI, already exists, so the DEALU cases with --rol 1 raise
    // the duplicate-roll question. Without an answer, or with NU, the add is refused.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun run = cli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // Still only the first household: no refusal above added a row.
    EXPECT_EQ(dataLines(cli("household list").out), 1); // nothing added by the refusals

    // The duplicate roll is a warning the clerk may overrule.
    auto second = cli("household add --satul DEALU --rol 1 --numep ANA --tip JURIDICA --cnp 0000000000 --answer DA");
    // --answer DA accepts the duplicate-roll warning, so a second household with roll 1 is stored
    // under DEALU.
    ASSERT_EQ(second.exitCode, 0) << second.err;
    // The empty column between the CNP and TIP is the address, which was not given.
    EXPECT_NE(second.out.find("\tDEALU\t1\tANA\t0000000000\t\tJURIDICA\t"), std::string::npos) << second.out;
    // The --satul filter leaves only the DEALU household out of the two.
    EXPECT_EQ(dataLines(cli("household list --satul DEALU").out), 1);
    EXPECT_EQ(dataLines(cli("household list").out), 2);

    // The household's id stays 2 while its roll moves from 1 to 5; the journal row below records
    // "DEALU 1 -> DEALU 5".
    auto modified = cli("household modify --household 2 --rol 5 --obs 'firma noua'");
    ASSERT_EQ(modified.exitCode, 0) << modified.err;
    EXPECT_NE(modified.out.find("\tDEALU\t5\tANA\t"), std::string::npos) << modified.out;
    // The observation is followed by the NOTAX column, which defaults to NU.
    EXPECT_NE(modified.out.find("\tfirma noua\tNU\n"), std::string::npos) << modified.out;

    // Delete asks four questions: three answers leave the household in place.
    EXPECT_EQ(cli("household delete --household 2 --answer DA --answer DA --answer DA").exitCode, 1);
    // After the three-answer refusal, show still prints header plus one row for household 2.
    EXPECT_EQ(dataLines(cli("household show --household 2").out), 1);
    // A fourth DA answers every question, so the delete goes ahead and prints the removed row.
    auto deleted = cli("household delete --household 2 --answer DA --answer DA --answer DA --answer DA");
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_NE(deleted.out.find("\tDEALU\t5\tANA\t"), std::string::npos) << deleted.out;
    // Household 2's page rows go with it: Pag4 keeps only household 1's row, as Gospodar does.
    EXPECT_EQ(dbf("print(sorted(r['IDGOS'] for r in dbfread.DBF('Gospodar.dbf')), "
                  "sorted(r['IDGOS'] for r in dbfread.DBF('Pag4.dbf')))"),
              "[1] [1]\n");
    // The delete row's 8 matches one Gospodar row plus the seven page rows added with each
    // household. The journal keeps the roll the household had when each operation ran: 1 for the
    // add, 5 for the later rows.
    EXPECT_EQ(journal(), "[('Adaugare gospodarie', 1, '1', 'NUMEP: POP ION'), ('Adaugare gospodarie', 2, '1', 'NUMEP: ANA'), "
                         "('Modificare gospodarie', 2, '5', 'SATUL/ROL: DEALU 1 -> DEALU 5; NUMEP: ANA'), "
                         "('Stergere gospodarie', 2, '5', 'NUMEP: ANA; 8 randuri sterse')]\n");

    // Under the administration lock the register does not change.
    base::IniFile(data() / "Kadrela.set").write("SERVER", "ADMINBLOCAT", "DA");
    // With ADMINBLOCAT=DA in the [SERVER] section, the modify is refused with exit 1 and the roll
    // stays 1, which the show below confirms.
    auto locked = cli("household modify --household 1 --rol 9");
    EXPECT_EQ(locked.exitCode, 1);
    EXPECT_NE(locked.err.find("Nu puteti modifica !"), std::string::npos) << locked.err;
    EXPECT_NE(cli("household show --household 1").out.find("\tPODENI\t1\t"), std::string::npos);
}

// Adds one household, roll 12 in PODENI, on top of the initialised folder. Being the first
// household, it gets IDGOS 1, which every page command here names.
class PageCommandsTest : public RegisterCommandsTest {
protected:
    void SetUp() override
    {
        // Must run first: the household add needs the tables that init creates.
        RegisterCommandsTest::SetUp();
        ASSERT_EQ(cli("household add --satul PODENI --rol 12 --numep 'POP ION'").exitCode, 0);
    }
};

TEST_F(PageCommandsTest, ShowListsEveryFieldAndSetStoresWhatTheWindowStores)
{
    auto shown = cli("page show --household 1 --page 2");
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    // Keeps the output up to its second newline, that is, the header plus the first field's line.
    EXPECT_EQ(shown.out.substr(0, shown.out.find('\n', shown.out.find('\n') + 1) + 1),
              "CAMP\tCONTROL\tVALOARE\nC1S\tNumericEdit2\t0\n");
    EXPECT_NE(shown.out.find("\nC1C\tComboBox3\t3,4 SAU 5\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\nAM1\tAmor1\tNU\n"), std::string::npos) << shown.out;

    // Decimal comma or point, list items, flags, dates; one row and its journal row.
    auto set = cli("page set --household 1 --page 4 CCA=999,9999 al1a=0.35 AL8E=0,0001");
    ASSERT_EQ(set.exitCode, 0) << set.err;
    // Values are echoed with a decimal point whatever separator was typed.
    EXPECT_NE(set.out.find("\nCCA\tICCA\t999.9999\n"), std::string::npos) << set.out;
    // CCB was not named, so it keeps its default of 0.
    EXPECT_EQ(pageRow("Pag4.dbf", 1, "CCA AL1A AL8E CCB"), "1 999.9999 0.35 0.0001 0\n");
    // Yards of 1,000 m2 and more: the yard fields hold four whole digits and four decimals.
    auto yards = cli("page set --household 1 --page 4 CCB=1200 CCC=9999,9999");
    ASSERT_EQ(yards.exitCode, 0) << yards.err;
    EXPECT_EQ(pageRow("Pag4.dbf", 1, "CCB CCC"), "1 1200 9999.9999\n");
    // Page 2 mixes numbers, list items, flags and a date in dd.mm.yyyy form.
    auto houses = cli("page set --household 1 --page 2 C2S=84,79 C2A=1945 C2C='3,4 SAU 5' C2Z=B C2R=IV NR2=MOSTENITA "
                      "AM3=DA DINV3=15.03.2012");
    ASSERT_EQ(houses.exitCode, 0) << houses.err;
    // dbfread returns the date as a Python date, which prints as 2012-03-15. C2C and NR2 are given
    // as item text but read back as the stored numbers 1 and 0.
    EXPECT_EQ(pageRow("Pag2.dbf", 1, "C2S C2A C2C C2Z C2R NR2 AM3 DINV3"), "1 84.79 1945 1 B IV 0 DA 2012-03-15\n");
    // Read once, so both searches below use the same snapshot.
    const std::string journalRows = journal();
    // One journal row per command, with the named fields' old values before "->" and the new
    // values after.
    EXPECT_NE(journalRows.find("('Modificare pagina', 1, '12', 'pagina 4: CCA=0 AL1A=0 AL8E=0 -> CCA=999.9999 AL1A=0.35 "
                               "AL8E=0.0001')"),
              std::string::npos)
        << journalRows;
    EXPECT_NE(journalRows.find("('Modificare pagina', 1, '12', 'pagina 2: AM3=NU DINV3=01.01.2013 C2S=0 C2A=0 C2Z=A NR2=2 -> "
                               "AM3=DA DINV3=15.03.2012 C2S=84.79 C2A=1945 C2Z=B NR2=MOSTENITA')"),
              std::string::npos)
        << journalRows;

    // Refusals: nothing written, the message names the household, the page and the field.
    const std::string before = dbf("print([list(r.values()) for r in dbfread.DBF('Pag4.dbf')], "
                                   "[list(r.values()) for r in dbfread.DBF('Pag5.dbf')], [list(r.values()) for r in dbfread.DBF('Pag2.dbf')], "
                  "len(list(dbfread.DBF('Jurnal.dbf'))))");
    // Each case runs "page set --household 1" followed by its arguments.
    const struct {
        const char *arguments;
        int exitCode;
        const char *message;
    } cases[] = {
        {"--page 4 CCA=10000", 1,
         "Gospodaria PODENI, rol 12, pagina 4 (Teren intravilan), campul CCA: valoarea 10000 nu incape in camp (cel mult "
         "9999.9999)!"},
        {"--page 2 C1S=84.795", 1, "pagina 2 (Impozit pe cladiri), campul C1S: valoarea 84.795 are prea multe zecimale (cel mult 2)!"},
        {"--page 4 CCA=-1", 1, "pagina 4 (Teren intravilan), campul CCA: valoarea -1 nu poate fi negativ!"},
        {"--page 5 AUTO1=1.5", 1, "pagina 5 (Mijloace de transport), campul AUTO1: valoarea 1.5 are prea multe zecimale (cel mult 0)!"},
        {"--page 5 AUTO1=1000000", 1, "campul AUTO1: valoarea 1000000 nu incape in camp (cel mult 999999)!"},
        {"--page 5 AUTO10=2999", 1, "Capacitatea trebuie sa fie peste 3000 cmc!"},
        {"--page 4 CCA=abc", 2, "CCA takes a number"},
        {"--page 4 CCA=1.2.3", 2, "CCA takes a number"},
        {"--page 2 C1Z=E", 2, "C1Z takes one of A, B, C, D"},
        {"--page 4 XYZ=1", 2, "page 4 has no field XYZ"},
        {"--page 4 CCA", 2, "expected FIELD=VALUE"},
        {"--page 12 CCA=1", 2, "--page takes 1 to 11"},
        {"--pag 4 CCA=1", 2, "unknown option --pag"},
    };
    // Every case must both exit with its code and name the expected message.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun run = cli(std::string("page set --household 1 ") + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // The same dump as before the refusals, so no page row or journal row changed.
    EXPECT_EQ(dbf("print([list(r.values()) for r in dbfread.DBF('Pag4.dbf')], "
                  "[list(r.values()) for r in dbfread.DBF('Pag5.dbf')], [list(r.values()) for r in dbfread.DBF('Pag2.dbf')], "
                  "len(list(dbfread.DBF('Jurnal.dbf'))))"),
              before);
    // There is no household 7, so show exits with 1.
    EXPECT_EQ(cli("page show --household 7 --page 1").exitCode, 1);

    // Under the administration lock the store is refused and CCB keeps the 1200 set earlier.
    base::IniFile(data() / "Kadrela.set").write("SERVER", "ADMINBLOCAT", "DA");
    auto locked = cli("page set --household 1 --page 4 CCB=5");
    EXPECT_EQ(locked.exitCode, 1);
    EXPECT_NE(locked.err.find("Nu puteti modifica !"), std::string::npos) << locked.err;
    EXPECT_EQ(pageRow("Pag4.dbf", 1, "CCB"), "1 1200\n");
}

// A forked child holds household 1's lock the way another workstation would, and the store must be
// refused until it is gone.
TEST_F(PageCommandsTest, AnotherWorkstationHoldingTheHouseholdRefusesTheStore)
{
    // The pipe lets the child report that it holds the lock before the parent tries the store.
    int held[2];
    ASSERT_EQ(::pipe(held), 0);
    // The child takes the lock, writes one byte, then waits in pause() until it is killed.
    const pid_t holder = ::fork();
    // _exit ends the child without returning into the test framework's code in the forked copy.
    if (holder == 0) {
        storage::HouseholdLock lock(data(), 1, "12");
        [[maybe_unused]] auto n = ::write(held[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char c;
    // Blocks until the child has written, so the store cannot run before the lock is taken.
    ASSERT_EQ(::read(held[0], &c, 1), 1);
    auto refused = cli("page set --household 1 --page 7 LIN3=4");
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(held[0]);
    ::close(held[1]);
    // The refusal names the roll (12), not the IDGOS.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("Rolul 12 este deschis la alt post de lucru!"), std::string::npos) << refused.err;
    // LIN3 keeps its default of 0, and no page edit reached the journal.
    EXPECT_EQ(pageRow("Pag7.dbf", 1, "LIN3"), "1 0\n");
    EXPECT_EQ(journal().find("Modificare pagina"), std::string::npos);

    // The holder gone, the same edit is stored with its journal row.
    auto stored = cli("page set --household 1 --page 7 LIN3=4");
    // The holder has been killed and reaped, so the same store now succeeds.
    ASSERT_EQ(stored.exitCode, 0) << stored.err;
    EXPECT_EQ(pageRow("Pag7.dbf", 1, "LIN3"), "1 4\n");
    // The journal row shows the old and new value: LIN3=0 -> LIN3=4.
    EXPECT_NE(journal().find("('Modificare pagina', 1, '12', 'pagina 7: LIN3=0 -> LIN3=4')"), std::string::npos) << journal();
}

// A page edit killed at any step of its commit: once the next process has rolled back what
// was left half-written, the page and its journal row are both there or neither is.
TEST_F(PageCommandsTest, AStoreKilledAnywhereLeavesThePageAndItsJournalRowTogether)
{
    // Snapshot of Data before any run. Each iteration restores it, so every crash step starts from
    // the same tables.
    const std::filesystem::path pristine = dir.path() / "pristine";
    std::filesystem::copy(data(), pristine, std::filesystem::copy_options::recursive);
    // step is the value given to KADRELA_CRASH_AFTER. It rises until a run gets through the whole
    // commit and exits 0.
    int step = 1;
    for (;; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        std::filesystem::remove_all(data());
        std::filesystem::copy(pristine, data(), std::filesystem::copy_options::recursive);
        ::setenv("KADRELA_CRASH_AFTER", std::to_string(step).c_str(), 1);
        const CliRun killed = cli("page set --household 1 --page 7 LIN3=4");
        ::unsetenv("KADRELA_CRASH_AFTER");
        // 86 is the exit of a run stopped at its crash point; 0 means the step came after the
        // whole commit.
        ASSERT_TRUE(killed.exitCode == 86 || killed.exitCode == 0) << killed.exitCode << killed.err;
        // Starting a new process is what rolls back what the killed one left, so the checks below
        // see the state after recovery.
        ASSERT_EQ(cli("page show --household 1 --page 7").exitCode, 0); // rolls back a half-written commit
        // Whichever way recovery went, the page value and its journal row must match: both present
        // or both absent.
        const bool stored = pageRow("Pag7.dbf", 1, "LIN3") == "1 4\n";
        const bool journalled = journal().find("('Modificare pagina', 1, '12', 'pagina 7: LIN3=0 -> LIN3=4')") != std::string::npos;
        EXPECT_EQ(stored, journalled) << pageRow("Pag7.dbf", 1, "LIN3") << journal();
        // A clean exit means the edit went through, so it must be stored, and no later step can
        // crash.
        if (killed.exitCode == 0) {
            EXPECT_TRUE(stored);
            break;
        }
    }
    // More than three steps shows the crash points inside the commit were actually reached.
    EXPECT_GT(step, 3);
}

} // namespace
} // namespace kadrela::testing
