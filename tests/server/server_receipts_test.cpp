// Eight processes of the command line collecting at once on one schema: receipt numbers
// without gap or repeat, and every receipt whole, with the rows and sums the same
// collections made one after another on a folder leave.
#include "engine/server/dbase_transfer.h"
#include "engine/server/server_connection.h"
#include "served_home.h"
#include "server_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

namespace {

using namespace kadrela::testing;

class ServerReceipts : public ServerTest {
protected:
    TempDir town, work;
};

TEST_F(ServerReceipts, EightProcessesCollectingAtOnceGetEveryNumberOnceAndStoreWholeReceipts)
{
    setenv("KADRELA_REGISTRY", (town / "registry.ini").c_str(), 1);
    for (const char *step : {"init", "demo --households 60 --seed 5", "--today 15.01.2026 transfer --all"}) {
        const CliRun run = runCli(town, "--home " + shellQuoted(town.path().string()) + " " + step);
        ASSERT_EQ(run.exitCode, 0) << step << ": " << run.err;
    }
    Home folder(town.path()), served(town.path());
    serveFromSchema(served, connection(),
                    runCli(work, "server import " + shellQuoted((served.dir / "Data").string()) + " " + shellQuoted(connection())));
    if (HasFatalFailure())
        return;

    // Eight households with buildings tax left to pay.
    const CliRun owing = folder.run("sql " + shellQuoted("SELECT IDGOS FROM \"" + (folder.dir / "Data" / "SoldCalc.dbf").string()
                                                         + "\" WHERE GRUPA = 'Impozit pe cladiri' AND REST > 20 ORDER BY IDGOS"));
    std::vector<std::string> households;
    for (size_t at = owing.out.find('\n') + 1; at < owing.out.size() && households.size() < 8;) {
        const size_t end = owing.out.find('\n', at);
        households.push_back(owing.out.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(households.size(), 8u) << owing.out;
    constexpr int kEach = 3;
    const auto collect = [](const std::string &idgos) {
        return "--today 16.03.2026 collect --household " + idgos + " --date 16.03.2026 --pay 'Impozit pe cladiri=2' --payer ION";
    };

    // On the folder, one after another.
    for (const auto &idgos : households)
        for (int i = 0; i < kEach; ++i)
            ASSERT_EQ(folder.run(collect(idgos)).exitCode, 0) << idgos;

    // On the schema, eight workstation processes at once, each storing its household's
    // receipts; a process that fails leaves its message in a file of its own.
    std::string script;
    for (const auto &idgos : households)
        script += "( for i in 1 2 3; do KADRELA_REGISTRY=" + shellQuoted(served.registry.string()) + " " + KADRELA_CLI
                  + " --home " + shellQuoted(served.dir.path().string()) + " " + collect(idgos) + " >/dev/null 2>>"
                  + shellQuoted((work / ("failed-" + idgos)).string()) + " || echo \"exit $?\" >>"
                  + shellQuoted((work / ("failed-" + idgos)).string()) + "; done ) & ";
    ASSERT_EQ(kadrela::testing::runProcess(script + "wait").exitCode, 0);
    for (const auto &idgos : households)
        EXPECT_FALSE(std::filesystem::exists(work / ("failed-" + idgos)) && std::filesystem::file_size(work / ("failed-" + idgos)) > 0)
            << idgos << ": " << kadrela::testing::processOutput("cat " + shellQuoted((work / ("failed-" + idgos)).string()));

    // Each number once, none missing; each receipt one household's, whole.
    kadrela::engine::server::Connection server(connection());
    auto receipts = server.query("SELECT nr, count(DISTINCT idgos), count(DISTINCT idchit), count(DISTINCT idanul),"
                                 " sum(total), min(idanul) FROM chitante WHERE seria = (SELECT min(seria) FROM chitante)"
                                 " GROUP BY nr ORDER BY nr");
    ASSERT_EQ(receipts.recordCount(), static_cast<int>(households.size()) * kEach);
    std::set<int64_t> idanul;
    int64_t expected = std::llround(receipts.number(0));
    for (receipts.first(); !receipts.eof(); receipts.next(), ++expected) {
        SCOPED_TRACE("receipt " + std::to_string(expected));
        EXPECT_EQ(std::llround(receipts.number(0)), expected);
        EXPECT_EQ(receipts.number(1), 1);
        EXPECT_EQ(receipts.number(2), 1);
        EXPECT_EQ(receipts.number(3), 1);
        EXPECT_EQ(receipts.number(4), 2);
        idanul.insert(std::llround(receipts.number(5)));
        // The rows the cancellation needs: the balances before (IDANUL) and after (-IDANUL).
        const auto snapshots = server.query("SELECT count(*) FROM undelsold WHERE idanul = $1 OR idanul = -$1",
                                            {receipts.value(5)});
        EXPECT_GE(snapshots.number(0), 2);
    }
    EXPECT_EQ(idanul.size(), households.size() * kEach) << "every receipt has an IDANUL of its own";
    EXPECT_EQ(server.query("SELECT urmator FROM kadrela_numere WHERE serie LIKE 'chitante-%'").number(0), expected);

    // Every table has the rows and sums the folder's collections left.
    EXPECT_EQ(kadrela::engine::server::compareWithDataFolder(server, folder.dir / "Data"), std::vector<std::string>{});
}

} // namespace
