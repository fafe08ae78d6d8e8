// kadrela-cli ra: the folder check, the archive import with its dry run, and one run of the
// daily update with the transfer afterwards, on a register written by python3-dbf (memo
// fields included) and packed as a ".rg1" archive.

#include "ra_fixture.h"
#include "run_cli.h"

#include "base/file_lock.h"
#include "base/ini_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace kadrela::testing {
namespace {

class RaCommandTest : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override
    {
        // Existing household 1 (BRAN, roll 12) is the one the register import must modify rather
        // than add.
        ASSERT_EQ(runCli(dir, "--home . init").exitCode, 0);
        sql("INSERT INTO \"" + table("DefZone.DBF") + "\" (ID, LOCALIT, ZONA, RANG) VALUES (1, \"BRAN\", \"B\", \"III\")");
        sql("INSERT INTO \"" + table("Gospodar.dbf")
            + "\" (IDGOS, SATUL, ROL, NUMEP, TIP, SCCLAD, NOTAX) VALUES (1, \"BRAN\", \"12\", \"POP I.\", \"FIZICA\","
              " \"DA\", \"DA\")");
        // The row above was inserted by SQL, past the counter. The counter is set to 2 so the
        // import's new household gets IDGOS 2, as the dry-run test checks.
        ASSERT_EQ(runCli(dir, "--home . counter set SERVER IDGOS 2").exitCode, 0);
    }

    std::string table(const std::string &file) const { return (dir.path() / "Data" / file).string(); }
    CliRun cli(const std::string &arguments) { return runCli(dir, "--home . " + arguments); }
    void sql(const std::string &statement)
    {
        // Tables are named by absolute path, so the sql command needs no --home.
        ASSERT_EQ(runCli(dir, "sql " + shellQuoted(statement)).exitCode, 0) << statement;
    }
    // Output is returned even when the statement fails: a header line, then one tab-separated line
    // per row.
    std::string select(const std::string &statement) { return runCli(dir, "sql " + shellQuoted(statement)).out; }

    // Household 10 shares roll 12 with local household 1 and carries name, CNP, address, land and
    // buildings. Household 11 (roll 13) has blank CNP and address and exists only in the register.
    static RaFixture town()
    {
        RaFixture ra;
        ra.volume(1, "BRAN", 1);
        ra.household(10, 1, "12", "Pop Ion", "1800101080011", "Morii", "3");
        ra.household(11, 1, "13", "Stan Vasile", "", "", "");
        ra.land(10, 2013, {{1, 15000}}, {{14, 500}});
        ra.buildings(10, 2013, {{1, 9000}, {2, 4}, {3, 1980}});
        return ra;
    }
};

TEST_F(RaCommandTest, CheckNamesWhatIsMissingAndCountsWhatAnImportFinds)
{
    const auto folder = dir.path() / "RA";
    RaFixture ra = town();
    // A third household on roll 13 in BRAN makes the check report the roll with count 2 and exit
    // 1, while still counting 3 households.
    ra.household(12, 1, "13", "Dublura");
    ra.write(folder);
    CliRun run = cli("ra check " + shellQuoted(folder.string()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("households\t3\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("LOCALIT\tROL\tNR\nBRAN\t13\t2\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("Exista in baza RA 1 de ROL-uri dublate!!"), std::string::npos) << run.err;

    // Without Cap6.dbf the folder is not taken for the register. The trailing slash checks that
    // the error still names the folder's path.
    std::filesystem::remove(folder / "Cap6.dbf");
    run = cli("ra check " + shellQuoted(folder.string() + "/"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Baza de date " + folder.string()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("NU este de la RA 2010-2014!"), std::string::npos) << run.err;
}

TEST_F(RaCommandTest, CheckLeavesTheRegistersFolderByteForByte)
{
    // The register's program left its "incomplete transaction" byte set in two tables, and
    // a file named like one of our journals lies in its folder: none of it is ours to mend.
    const auto folder = dir.path() / "RA";
    town().write(folder);
    for (const char *file : {"Identificare.dbf", "Cap2A.dbf"}) {
        // Opened for reading and writing so only byte 14 changes and the rest of the file stays as
        // written.
        std::fstream f(folder / file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(14);
        f.put('\x01');
    }
    std::ofstream(folder / ".kadrela-0-1-1.journal") << "not a journal of this folder";
    // Maps each file name to its full contents, so any changed byte or any added or removed file
    // makes the comparison fail.
    auto snapshot = [&] {
        std::map<std::string, std::string> files;
        for (const auto &e : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(e.path(), std::ios::binary);
            files[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    };
    const auto before = snapshot();
    const CliRun run = cli("ra check " + shellQuoted(folder.string()));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("households\t2\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("land rows 2013\t1\n"), std::string::npos) << run.out;
    EXPECT_TRUE(snapshot() == before);
    // The certificate reads the household's parcels there the same way.
    const CliRun certificate = cli("--today 15.11.2013 certificate --household 1 --ra " + shellQuoted(folder.string()));
    EXPECT_EQ(certificate.exitCode, 0) << certificate.err;
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(RaCommandTest, DryRunPrintsWhatTheImportThenDoes)
{
    const auto rg1 = dir.path() / "ra.rg1";
    town().pack(rg1);
    // The table's contents before the dry run; they must match afterwards.
    const std::string before = select("SELECT * FROM \"" + table("Gospodar.dbf") + "\"");
    const CliRun dry = cli("ra import " + shellQuoted(rg1.string()) + " --dry-run");
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(select("SELECT * FROM \"" + table("Gospodar.dbf") + "\""), before);
    // Dry-run columns: locality, roll, register id, state, local IDGOS (blank for an added
    // household), name, then the tables and fields changed.
    EXPECT_NE(dry.out.find("BRAN\t12\t10\tmodificat\t1\tPop Ion\tGospodar(ADRESA,CNP,NUMEP) Pag1(rand nou)"), std::string::npos)
        << dry.out;
    EXPECT_NE(dry.out.find("BRAN\t13\t11\tadaugat\t\tStan Vasile"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("proba: nimic nu s-a modificat"), std::string::npos);

    const auto printout = dir.path() / "proba.tsv";
    {
        // Scoped so the stream is flushed and closed before --expect reads the file.
        std::ofstream(printout) << dry.out;
    }
    // With --expect, a register that changed after the dry run (the roll already added) stops
    // the real run with nothing written.
    sql("INSERT INTO \"" + table("Gospodar.dbf") + "\" (IDGOS, SATUL, ROL, NUMEP) VALUES (5, \"BRAN\", \"13\", \"STAN\")");
    const std::string changed = select("SELECT * FROM \"" + table("Gospodar.dbf") + "\"");
    const CliRun refused = cli("ra import " + shellQuoted(rg1.string()) + " --expect " + shellQuoted(printout.string()));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("s-au schimbat dupa proba"), std::string::npos) << refused.err;
    EXPECT_EQ(select("SELECT * FROM \"" + table("Gospodar.dbf") + "\""), changed);
    // Restores the register to what the dry run saw, so the next run is accepted.
    sql("DELETE FROM \"" + table("Gospodar.dbf") + "\" WHERE IDGOS=5");

    const CliRun real = cli("ra import " + shellQuoted(rg1.string()) + " --expect " + shellQuoted(printout.string()));
    ASSERT_EQ(real.exitCode, 0) << real.err;
    // Drops the last line: pop_back removes the final newline, then everything after the previous
    // newline goes. Only the closing line differs between dry and real runs. The output must end
    // with a newline.
    auto withoutLast = [](std::string out) {
        out.pop_back();
        return out.substr(0, out.rfind('\n'));
    };
    EXPECT_EQ(withoutLast(real.out), withoutLast(dry.out));
    // The imported address is built from street "Morii" and number "3". The new household 2 gets
    // NU for SCCLAD and NOTAX.
    EXPECT_EQ(select("SELECT IDGOS, NUMEP, ADRESA, SCCLAD, NOTAX FROM \"" + table("Gospodar.dbf") + "\" ORDER BY IDGOS"),
              "IDGOS\tNUMEP\tADRESA\tSCCLAD\tNOTAX\n1\tPop Ion\tstr. Morii nr.3\tDA\tDA\n2\tStan Vasile\t\tNU\tNU\n");
    EXPECT_EQ(select("SELECT L1B, C1S, C1C FROM \"" + table("Pag1.dbf") + "\" P, \"" + table("Pag2.dbf")
                     + "\" Q WHERE P.IDGOS=Q.IDGOS AND P.IDGOS=1"),
              "L1B\tC1S\tC1C\n1.5\t90\t1\n");
}

// An import killed part way leaves its work folder, and a kill inside a settings write the
// settings file's new copy; the next start removes them, but not the work folder of an
// import another program is running.
TEST_F(RaCommandTest, TheNextStartRemovesWhatAKilledImportLeft)
{
    const auto rg1 = dir.path() / "ra.rg1";
    town().pack(rg1);
    ::setenv("KADRELA_CRASH_AFTER", "1", 1);
    const CliRun killed = cli("ra import " + shellQuoted(rg1.string()));
    ::unsetenv("KADRELA_CRASH_AFTER");
    ASSERT_EQ(killed.exitCode, 86) << killed.err;
    const auto work = dir.path() / "Temp" / "RA", halfSettings = dir.path() / "Data" / "Kadrela.set.tmp";
    ASSERT_TRUE(std::filesystem::exists(work));
    // A truncated copy, as a write killed midway would leave.
    std::ofstream(halfSettings) << "[SERVER]\nIDG";
    {
        // While this lock is held, as by another running import, init must keep the work folder
        // but still remove the half-written settings.
        const base::ExclusiveFileLock anotherImport(dir.path() / "Temp" / ".kadrela-ra.lock");
        const CliRun start = cli("init");
        EXPECT_EQ(start.exitCode, 0) << start.err;
        EXPECT_TRUE(std::filesystem::exists(work));
        EXPECT_FALSE(std::filesystem::exists(halfSettings));
    }
    // With the lock released, the next start removes the leftover work folder.
    const CliRun start = cli("init");
    EXPECT_EQ(start.exitCode, 0) << start.err;
    EXPECT_FALSE(std::filesystem::exists(work));
    EXPECT_EQ(cli("ra import " + shellQuoted(rg1.string())).exitCode, 0);
    // A completed import leaves no work folder.
    EXPECT_FALSE(std::filesystem::exists(work));
}

TEST_F(RaCommandTest, AutoImportsFromTheSetFolderAndTransfersEveryLocality)
{
    const auto folder = dir.path() / "RA";
    town().write(folder);
    // CALEAUTORA in the Server section is the folder `ra auto` imports from.
    base::IniFile(dir.path() / "Data" / "Kadrela.set").write("Server", "CALEAUTORA", folder.string());
    const CliRun run = cli("--today 04.03.2013 ra auto");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Only roll 13 is added; roll 12 updates household 1. The transfer then accepts both
    // households.
    EXPECT_NE(run.out.find("adaugate\t1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("transfer acceptate\t2\n"), std::string::npos) << run.out;
    // A copy of Gospodar.dbf is kept in DataOld.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "DataOld" / "Gospodar.dbf"));
    // The transfer wrote the buildings' tax of the imported house.
    EXPECT_NE(select("SELECT GRUPA FROM \"" + table("SoldCalc.dbf") + "\" WHERE IDGOS=1").find("Impozit pe cladiri"),
              std::string::npos);
    // Done for the day: the timer's rule says so.
    EXPECT_EQ(cli("--today 04.03.2013 ra auto --if-due").out, "not due\n");
}

} // namespace
} // namespace kadrela::testing
