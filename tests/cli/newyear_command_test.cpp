// kadrela-cli newyear on a last year's folder made by the program itself (init, a demo
// town, the transfer, collections and debit changes): the dry run changes nothing and
// prints what the real run then does, the balances carried are those an independent
// reckoning (tests/cli/newyear_oracle.py, reading the files with dbfread) finds, the sales
// and purchases reach the pages, and a second run is refused.

#include "run_cli.h"

#include "storage/users.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kadrela::testing::CliRun;
using kadrela::testing::runCli;
using kadrela::testing::shellQuoted;
using kadrela::testing::TempDir;

std::map<std::string, std::string> snapshot(const fs::path &folder)
{
    std::map<std::string, std::string> out;
    for (const auto &e : fs::directory_iterator(folder)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        out[e.path().filename().string()] = s.str();
    }
    return out;
}

class NewYearCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("KADRELA_REGISTRY", (dir / "registry.ini").c_str(), 1);
        ASSERT_EQ(in(oldHome, "init").exitCode, 0);
        ASSERT_EQ(in(oldHome, "demo --households 40 --seed 7").exitCode, 0);
        ASSERT_EQ(in(oldHome, "--today 15.01.2012 transfer --all").exitCode, 0);
        sql("UPDATE \"" + (oldHome / "Data").string() + "/CODCL.dbf\" SET CODCLF=\"07.02.01\", CODCLJ=\"07.02.02\"");
        // Collections: a part of a tax and a whole household's buildings.
        ASSERT_EQ(in(oldHome, "--today 20.05.2012 collect --household 2 --pay 'Impozit pe cladiri=50'").exitCode, 0);
        ASSERT_EQ(in(oldHome, "--today 02.10.2012 collect --household 3 --pay 'Impozit pe cladiri=30'").exitCode, 0);
        // A house bought and a car bought during the year.
        const CliRun house = in(oldHome, "--today 10.03.2012 debit add --household 2 --group 'Impozit pe cladiri' --categ Cumparare "
                                         "--date 10.03.2012 --amount 120 --detail Cladire=Cladiri --detail SupCon1=45.5 "
                                         "--detail AnCon1=1990");
        ASSERT_EQ(house.exitCode, 0) << house.err;
        ASSERT_EQ(in(newHome, "init").exitCode, 0);
    }

    CliRun in(const fs::path &home, const std::string &args) { return runCli(dir, "--home '" + home.string() + "' " + args); }
    void sql(const std::string &statement) { ASSERT_EQ(runCli(dir, "sql " + shellQuoted(statement)).exitCode, 0) << statement; }
    std::string query(const std::string &statement) { return runCli(dir, "sql " + shellQuoted(statement)).out; }

    TempDir dir;
    fs::path oldHome = dir / "2012";
    fs::path newHome = dir / "2013";
};

TEST_F(NewYearCommandTest, TheDryRunShowsWhatTheRealRunDoesAndTheBalancesAreLastYears)
{
    const fs::path data = newHome / "Data";
    const std::string houses = "SELECT C1S, C2S, C3S, C4S, C1A, C2A, C3A, C4A FROM ";
    const std::string before = query(houses + "\"" + (oldHome / "Data").string() + "/Pag2.dbf\" WHERE IDGOS=2");
    const auto untouched = snapshot(data);
    const CliRun dry = in(newHome, "newyear --from '" + oldHome.string() + "' --dry-run");
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(snapshot(data), untouched);
    EXPECT_NE(dry.out.find("Impozit pe cladiri\t"), std::string::npos);

    // The dry run's printout given back: the real run must come to the same report.
    const fs::path printout = dir / "simulare.tsv";
    {
        std::ofstream(printout) << dry.out;
    }
    const CliRun real = in(newHome, "newyear --from '" + oldHome.string() + "' --expect '" + printout.string() + "'");
    ASSERT_EQ(real.exitCode, 0) << real.err;
    EXPECT_EQ(real.out, dry.out);
    EXPECT_NE(real.err.find("Importul s-a incheiat cu succes!"), std::string::npos);

    // Every total agrees with last year's closing (the cashier's balance on 31 December).
    std::istringstream lines(real.out.substr(real.out.find("GRUPA\tSOLD2012")));
    std::string line;
    std::getline(lines, line);
    int groups = 0;
    while (std::getline(lines, line) && !line.empty()) {
        ++groups;
        EXPECT_EQ(line.substr(line.rfind('\t') + 1), "0") << line;
    }
    EXPECT_GE(groups, 4);

    // Per household, what an independent reckoning of the files finds.
    const std::string oracle = (fs::path(KADRELA_CLI_TEST_DIR) / "newyear_oracle.py").string();
    const std::string verdict = kadrela::testing::processOutput(
        "/usr/bin/python3 " + shellQuoted(oracle) + " " + shellQuoted((oldHome / "Data").string()) + " " + shellQuoted(data.string()));
    EXPECT_EQ(verdict, "ok\n");

    // The house bought is on page 2 of the new year, in the first empty house place, the
    // houses already there as they were; the households and templates came over.
    auto cells = [](const std::string &text) {
        std::vector<std::string> out;
        std::istringstream row(text.substr(text.find('\n') + 1));
        for (std::string c; std::getline(row, c, '\t');)
            out.push_back(c.substr(0, c.find('\n')));
        return out;
    };
    const auto was = cells(before);
    const auto now = cells(query(houses + "\"" + data.string() + "/Pag2.dbf\" WHERE IDGOS=2"));
    ASSERT_EQ(was.size(), 8u);
    ASSERT_EQ(now.size(), 8u);
    size_t place = 0;
    while (place < 4 && !(was[place].empty() || std::stod(was[place]) == 0))
        ++place;
    ASSERT_LT(place, 4u) << before;
    for (size_t k = 0; k < 4; ++k) {
        if (k == place) {
            EXPECT_DOUBLE_EQ(std::stod(now[k]), 45.5);
            EXPECT_EQ(now[k + 4], "1990");
        } else {
            EXPECT_EQ(now[k], was[k]) << k;
            EXPECT_EQ(now[k + 4], was[k + 4]) << k;
        }
    }
    EXPECT_EQ(query("SELECT Count(*) AS N FROM \"" + data.string() + "/Gospodar.dbf\""), "N\n40\n");
    EXPECT_TRUE(fs::exists(data / "Titlu.rtf"));
    EXPECT_TRUE(fs::exists(data / "Sate.lst"));

    // Once the new year holds households, the import is refused and changes nothing.
    const auto imported = snapshot(data);
    const CliRun again = in(newHome, "newyear --from '" + oldHome.string() + "'");
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("contine deja gospodarii"), std::string::npos);
    EXPECT_EQ(snapshot(data), imported);
}

TEST_F(NewYearCommandTest, AKilledImportLeavesTheDataFolderAsItWas)
{
    const fs::path data = newHome / "Data";
    auto files = [&] {
        std::map<std::string, std::string> out;
        for (const auto &[name, bytes] : snapshot(data))
            if (fs::is_regular_file(data / name) && name.rfind(".kadrela-", 0) != 0)
                out[name] = bytes;
        return out;
    };
    const auto before = files();
    // Killed inside the commit of the staged pages, then inside the balances' commit.
    for (const char *step : {"2", "9"}) {
        setenv("KADRELA_CRASH_AFTER", step, 1);
        const CliRun killed = in(newHome, "newyear --from '" + oldHome.string() + "'");
        unsetenv("KADRELA_CRASH_AFTER");
        EXPECT_EQ(killed.exitCode, 86) << step;
        EXPECT_EQ(files(), before) << step;
        // The next start removes what the killed import left.
        ASSERT_EQ(in(newHome, "init").exitCode, 0);
        EXPECT_FALSE(fs::exists(data / ".kdr-restore-new")) << step;
        EXPECT_EQ(in(newHome, "sql 'SELECT Count(*) AS N FROM \"" + data.string() + "/Gospodar.dbf\"'").out, "N\n0\n");
    }
    EXPECT_EQ(in(newHome, "newyear --from '" + oldHome.string() + "'").exitCode, 0);
}

TEST_F(NewYearCommandTest, WithoutArrearsTheTaxesStayBehind)
{
    const CliRun run = in(newHome, "newyear --from '" + oldHome.string() + "' --no-arrears --no-fees --dry-run");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.find("Pag8.LIN"), std::string::npos);
    EXPECT_EQ(in(newHome, "newyear").exitCode, 2);
}

TEST_F(NewYearCommandTest, OnlyAnAdministratorTakesTheYearOver)
{
    const fs::path data = newHome / "Data";
    kadrela::storage::UsersFile users(data);
    users.write({{"ADMIN", "1", 0, "", {}}, {"CASA", "2", 2, "", {}}});
    const auto before = snapshot(data);
    const CliRun cashier = in(newHome, "--user CASA newyear --from '" + oldHome.string() + "'");
    EXPECT_EQ(cashier.exitCode, 1);
    EXPECT_NE(cashier.err.find("only an administrator"), std::string::npos) << cashier.err;
    EXPECT_EQ(snapshot(data), before);
    EXPECT_EQ(in(newHome, "--user ADMIN newyear --from '" + oldHome.string() + "' --dry-run").exitCode, 0);
}

TEST_F(NewYearCommandTest, AReportThatNoLongerHoldsStopsTheRealRun)
{
    const fs::path data = newHome / "Data";
    const CliRun dry = in(newHome, "newyear --from '" + oldHome.string() + "' --dry-run");
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    const fs::path printout = dir / "simulare.tsv";
    {
        std::ofstream(printout) << dry.out;
    }
    // A collection made in last year's installation after the dry run.
    ASSERT_EQ(in(oldHome, "--today 20.12.2012 collect --household 4 --pay 'Impozit pe cladiri=1'").exitCode, 0);
    const auto before = snapshot(data);
    const CliRun real = in(newHome, "newyear --from '" + oldHome.string() + "' --expect '" + printout.string() + "'");
    EXPECT_EQ(real.exitCode, 1);
    EXPECT_NE(real.err.find("dupa simulare"), std::string::npos) << real.err;
    EXPECT_EQ(snapshot(data), before);
    EXPECT_EQ(in(newHome, "newyear --from '" + oldHome.string() + "' --dry-run --expect '" + printout.string() + "'").exitCode,
              2);
}

} // namespace
