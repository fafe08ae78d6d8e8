// What every command does with arguments it cannot take, which data folder it works on,
// and where it may write the files it is given: a misspelt option or a malformed value is
// a usage error (exit 2, the usage on stderr) that leaves the data folder's bytes as they
// were; a workstation whose SERVER names a shared folder works on that folder; a file
// named inside the program's folders is refused, and an existing one is replaced only
// after DA.

#include "file_bytes.h"
#include "run_cli.h"

#include "base/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace kadrela::testing;
namespace fs = std::filesystem;

// Every file under `folder` with its bytes.
std::map<std::string, std::string> bytesUnder(const fs::path &folder)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = readFile(entry.path());
    return files;
}

// The command names kadrela-cli --help lists, one usage line each under "commands:".
std::set<std::string> listedCommands(const std::string &help)
{
    std::set<std::string> names;
    std::istringstream lines(help.substr(help.find("commands:\n") + 10));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name;
        if (words >> name)
            names.insert(name);
    }
    return names;
}

class CommandArguments : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("KADRELA_REGISTRY", (dir / "registry.ini").c_str(), 1);
        ASSERT_EQ(cli("init").exitCode, 0);
        ASSERT_EQ(cli("demo --households 3").exitCode, 0);
        ASSERT_EQ(cli("transfer --all").exitCode, 0);
    }

    CliRun cli(const std::string &args) const { return runCli(dir, "--home " + shellQuoted(dir.path().string()) + " " + args); }

    TempDir dir;
};

TEST_F(CommandArguments, MisspeltAndMalformedOptionsAreUsageErrorsThatWriteNothing)
{
    const std::string dates = " --from 01.01.2013 --to 31.01.2013";
    const char *const cases[] = {
        // Misspelt options: each was taken as something else, or ignored.
        "lists summary --lcoality PODENI s.xls",
        "cashbook show --colector X --from 01.01.2013 --to 02.01.2013",
        "centralizer bord --from 01.01.2013 --to 02.01.2013 --colector X c.xls",
        "balance --household 1 --dat 01.01.2013",
        "collect --household 1 --pay 'Impozit pe cladiri=1' --viramant",
        "history list --household 1 --nodebt",
        "household list --sat PODENI",
        "page show --household 1 --page 1 --field X",
        "summons issue --houshold 1",
        "search --nume POP",
        "transfer --al",
        "demo --households 3 --sed 2",
        "rollpage --household 1 --pfd r.pdf",
        "nodebit --kind incasare --name X --line PSI=1 --persoana F",
        "newyear --from old --no-arears",
        "ra import x.rg1 --dryrun",
        "patrimony-xml p.xml --data 01.01.2013",
        "garnishment --household 1 --kind aip --copies 2",
        "lists arrears --exclud a.xls",
        "lists roll --localitate PODENI r.xls",
        "rtf fill t.rtf o.rtf --sett '[A]=x'",
        "xls fill --template t.xls --out o.xls --numbr '#A=1'",
        "init --force",
        "claim list --household 1 --group PSI",
        "debit delete --id 1 --household 1",
        // Malformed values.
        "confirm add --household 1 --amount 12,5x --borderou 1 --borderou-date 01.01.2013 --code X --recipient Y"
        " --address 1 --address-date 01.01.2013",
        "certificate --household 1 --stamp-duty 12,5x",
        "claim add --household 1 --group PSI --current 12,5x",
        "debit add --household 1 --group G --categ Taxa --date 01.01.2013 --amount 1.5.0",
        "household add --satul A --numep B --scclad POATE",
        "collect --household 1 --pay 'Impozit pe cladiri=1O'",
        "journal --from 32.13.2013",
        "notices --locality PODENI --from X",
        "counter set SERVER IDGOS 12a",
        "explain --household 0",
        "receipt show abc",
        "cashbook add --date 01.01.2013 --docjus D --in 1.5",
        "majorare 100 01.01.2013 15.13.2013",
        "history cancelled --from 1.13.2013",
        "lists borderou --kind BD --date 2013-01-01 b.xls",
        // Values and words missing or too many.
        "collect --household",
        "receipt pdf 1",
        "backup",
        "restore a.kdr b.kdr",
        "lists psi",
        "lists detailed x.xls y.xls",
        "sql",
        "server check",
        "server check postgresql://localhost/x?schema=a --againts Data",
        "server import Data postgresql://localhost/x?schema=a --schema b",
        "server export postgresql://localhost/x?schema=a out --tables Gospodar",
        "server imprt Data postgresql://localhost/x?schema=a",
        "confirm delete 1 --answer POATE",
        "--answer POATE household list",
        "summons list --order NR --order ROL",
    };
    // Every command the program lists has its case here.
    const CliRun help = cli("--help");
    ASSERT_EQ(help.exitCode, 0) << help.err;
    std::set<std::string> tried;
    for (std::string c : cases) {
        if (c.rfind("--answer POATE ", 0) == 0)
            c.erase(0, 15);
        tried.insert(c.substr(0, c.find(' ')));
    }
    for (const std::string &command : listedCommands(help.out))
        EXPECT_TRUE(tried.count(command)) << command << " has no misspelt or malformed case";

    const auto before = bytesUnder(dir / "Data");
    for (const std::string c : cases) {
        const CliRun run = cli(c);
        EXPECT_EQ(run.exitCode, 2) << c << "\n" << run.err;
        EXPECT_NE(run.err.find("usage: kadrela-cli"), std::string::npos) << c << "\n" << run.err;
        EXPECT_EQ(run.out, "") << c;
    }
    EXPECT_EQ(bytesUnder(dir / "Data"), before) << "a refused command changed the data folder";
    for (const char *file : {"s.xls", "c.xls", "r.pdf", "p.xml", "a.xls", "r.xls", "o.rtf", "o.xls", "b.xls", "x.xls"})
        EXPECT_FALSE(fs::exists(dir / file)) << file;
}

// The workstation's own Data was never initialised: every command works on the shared
// folder SERVER names, as the program does, and writes there.
TEST(SharedDataFolder, CommandsWorkOnTheFolderTheServerValueNames)
{
    TempDir server, workstation;
    setenv("KADRELA_REGISTRY", (server / "registry.ini").c_str(), 1);
    ASSERT_EQ(runCli(server, "--home " + shellQuoted(server.path().string()) + " init").exitCode, 0);
    setenv("KADRELA_REGISTRY", (workstation / "registry.ini").c_str(), 1);
    kadrela::base::Registry(workstation / "registry.ini").write("SERVER", (server / "Data").string());
    const auto cli = [&](const std::string &args) {
        return runCli(workstation, "--home " + shellQuoted(workstation.path().string()) + " " + args);
    };

    const CliRun demo = cli("demo --households 2");
    ASSERT_EQ(demo.exitCode, 0) << demo.err;
    EXPECT_NE(demo.out.find((server / "Data").string()), std::string::npos) << demo.out;
    const CliRun list = cli("household list");
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 3) << list.out; // the header and two households
    EXPECT_EQ(cli("counter set SERVER PROBA 41").exitCode, 0);
    EXPECT_NE(readFile(server / "Data" / "Kadrela.set").find("41"), std::string::npos);
    EXPECT_FALSE(fs::exists(workstation / "Data" / "Gospodar.dbf"));

    // A restore replaces only the local folder: while the shared one is in use it is refused
    // before anything is written, as the backup window refuses it.
    setenv("KADRELA_REGISTRY", (server / "registry.ini").c_str(), 1);
    const std::string archive = (server / "saved.kdr").string();
    ASSERT_EQ(runCli(server, "--home " + shellQuoted(server.path().string()) + " backup " + shellQuoted(archive)).exitCode, 0);
    setenv("KADRELA_REGISTRY", (workstation / "registry.ini").c_str(), 1);
    const std::string sharedBefore = readFile(server / "Data" / "Gospodar.dbf");
    const CliRun restore = cli("restore " + shellQuoted(archive));
    EXPECT_EQ(restore.exitCode, 1);
    EXPECT_NE(restore.err.find("Utilizati o baza de date din retea!"), std::string::npos) << restore.err;
    EXPECT_FALSE(fs::exists(workstation / "Data" / "Gospodar.dbf"));
    EXPECT_EQ(readFile(server / "Data" / "Gospodar.dbf"), sharedBefore);

    // A SERVER value naming an incomplete folder is said so, and the local folder is used.
    kadrela::base::Registry(workstation / "registry.ini").write("SERVER", (workstation / "nowhere").string());
    const CliRun local = cli("household list");
    EXPECT_EQ(local.exitCode, 1);
    EXPECT_NE(local.err.find("NU este accesibila"), std::string::npos) << local.err;
    unsetenv("KADRELA_REGISTRY");
}

// Every command that writes a file it is given: inside Data or Temp (directly, through
// "..", through a symbolic link) it is refused and the data folder's bytes stay as they
// were; an existing file elsewhere is replaced only after DA.
TEST_F(CommandArguments, OutputsNeverLandInTheProgramsFoldersAndReplaceOnlyAfterDa)
{
    fs::create_symlink(dir / "Data" / "Chitante.dbf", dir / "link.pdf");
    const std::string home = dir.path().string();
    const std::string targets[] = {"Data/Chitante.dbf", "Temp/../Data/SoldCalc.dbf", "link.pdf", home + "/Data/Nou.xls",
                                   "Temp/lucru.xls"};
    const std::string period = " --from 01.01.2013 --to 31.01.2013 ";
    const std::string commands[] = {
        "receipt pdf 1 ",
        "history reprint 1 ",
        "backup ",
        "rollpage --household 1 --pdf ",
        "rollpage --household 1 --xls ",
        "lists summary ",
        "lists degree ",
        "lists arrears ",
        "lists detailed ",
        "lists psi ",
        "lists vehicles ",
        "lists heavy-vehicles ",
        "lists buildings ",
        "lists roll ",
        "lists matricol ",
        "lists exemptions ",
        "lists land-movements" + period,
        "lists centralizer" + period,
        "lists bdbs" + period,
        "lists borderou --kind BD --date 01.01.2013 ",
        "lists fines --group PSI ",
        "cashbook xls" + period,
        "centralizer bord" + period,
        "xls template GRAD ",
        "xls fill --template GRAD --out ",
        "rtf default TITLU ",
        "rtf fill Data/Titlu.rtf ",
        "patrimony-xml ",
    };
    const auto before = bytesUnder(dir / "Data");
    for (const auto &command : commands)
        for (const auto &target : targets) {
            const std::string args = command + shellQuoted(target) + " --answer DA";
            const CliRun run = cli(args);
            EXPECT_EQ(run.exitCode, 1) << args << "\n" << run.err;
            EXPECT_NE(run.err.find("se afla in folderul de date al programului"), std::string::npos)
                << args << "\n" << run.err;
        }
    EXPECT_EQ(bytesUnder(dir / "Data"), before) << "an output was written into the data folder";
    EXPECT_FALSE(fs::exists(dir / "Temp" / "lucru.xls"));

    // An existing file: kept without an answer, replaced with DA.
    const std::string replaced[] = {"backup ", "lists psi ", "rollpage --household 1 --xls ", "xls template GRAD ",
                                    "rtf default TITLU "};
    for (const auto &command : replaced) {
        writeFile(dir / "iesire.out", "old");
        const CliRun kept = cli(command + "iesire.out");
        EXPECT_EQ(kept.exitCode, 1) << command << "\n" << kept.err;
        EXPECT_NE(kept.err.find("Vreti sa inlocuiti fisierul"), std::string::npos) << command << "\n" << kept.err;
        EXPECT_EQ(readFile(dir / "iesire.out"), "old") << command;
        const CliRun done = cli(command + "iesire.out --answer DA");
        EXPECT_EQ(done.exitCode, 0) << command << "\n" << done.err;
        EXPECT_NE(readFile(dir / "iesire.out"), "old") << command;
    }
}

} // namespace
