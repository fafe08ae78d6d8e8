// The cashier's desk on a transferred demonstration town of 1,000 and 10,000 households:
// CalcSold of one household (the balance and its three working tables), the balance alone
// in memory, and one stored collection (snapshots, balances, receipt rows, counter). The
// cost per household should not depend on the size of the town.
//
//   bench_collections [--benchmark_filter=...]

#include "base/date.h"
#include "base/sql_quote.h"
#include "collections/collection.h"
#include "engine/database.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/server_backend.h"
#include "engine/server/server_connection.h"
#include "engine/table_files.h"
#include "storage/schema.h"
#include "temp_dir.h"
#include "throwaway_server.h"
#include "transferred_town.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace kadrela;

namespace {

struct Town : bench::TransferredTown {
    std::vector<int64_t> households; // those with something to pay
};

// Every group gets its budget codes, which a receipt needs.
void giveBudgetCodes(const Town &t)
{
    engine::Database().execute("UPDATE " + base::quoteSql(storage::tablePath(t.data, "CODCL.dbf"))
                               + " SET CODCLF=\"07.02.01\", CODCLJ=\"07.02.02\"");
}

// The households with buildings tax left to pay.
void findPayers(Town &t)
{
    auto rs = engine::Database().query("SELECT IDGOS FROM " + base::quoteSql(storage::tablePath(t.data, "SoldCalc.dbf"))
                                       + " WHERE REST>0 AND GRUPA=\"Impozit pe cladiri\"");
    for (rs.first(); !rs.eof(); rs.next())
        t.households.push_back(std::llround(rs.number("IDGOS")));
}

// One transferred town per size, built once for the whole run, with budget codes.
Town &town(int households)
{
    static std::map<int, Town> towns;
    Town &t = towns[households];
    if (t.dir)
        return t;
    static_cast<bench::TransferredTown &>(t) = bench::buildTransferredTown(households);
    giveBudgetCodes(t);
    findPayers(t);
    return t;
}

const base::Date kCalc = *base::Date::parse("15.05.2013");

// A town of its own whose tables are in a schema of a PostgreSQL server (a throwaway
// cluster on this machine, or the server KADRELA_TEST_SERVER names): imported, its files
// removed from the data folder, the folder attached to the schema.
Town &serverTown(int households)
{
    static std::unique_ptr<testing::ThrowawayServer> server;
    static std::map<int, Town> towns;
    Town &t = towns[households];
    if (t.dir)
        return t;
    if (!server)
        server = std::make_unique<testing::ThrowawayServer>();
    static_cast<bench::TransferredTown &>(t) = bench::buildTransferredTown(households);
    giveBudgetCodes(t);
    const std::string connection =
        server->connectionString() + "?schema=bench_" + std::to_string(households) + "_" + std::to_string(::getpid());
    {
        engine::server::Connection importer(connection);
        engine::server::importDataFolder(importer, t.data);
    }
    for (const auto &entry : fs::directory_iterator(t.data)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".dbf" || extension == ".DBF" || extension == ".kix")
            fs::remove(entry.path());
    }
    engine::forgetCachedTables();
    engine::server::attachFolder(t.data, connection);
    findPayers(t);
    return t;
}

void BM_CalcSold(benchmark::State &state)
{
    Town &t = town(int(state.range(0)));
    collections::BalanceTables tables(t.app);
    const int64_t idgos = t.households[t.households.size() / 2];
    for (auto _ : state) {
        const auto granted = collections::grantedReductions(t.data, idgos, 2013);
        const auto balance = collections::computeBalance(t.data, idgos, kCalc, 2013, {}, granted);
        benchmark::DoNotOptimize(tables.write(balance));
    }
}

void BM_BalanceInMemory(benchmark::State &state)
{
    Town &t = town(int(state.range(0)));
    const int64_t idgos = t.households[t.households.size() / 2];
    for (auto _ : state) {
        const auto granted = collections::grantedReductions(t.data, idgos, 2013);
        benchmark::DoNotOptimize(collections::computeBalance(t.data, idgos, kCalc, 2013, {}, granted).total);
    }
}

// The desk opened on the household, 1 leu put on its buildings tax and "&OPEREAZA" pressed:
// the document the confirmation stores.
const collections::PendingDocument *operateOneLeu(collections::CollectionDesk &desk, int64_t idgos)
{
    desk.open(idgos, kCalc);
    for (size_t i = 0; i < desk.balance().taxes.size(); ++i)
        if (desk.balance().taxes[i].grupa == "Impozit pe cladiri")
            desk.setTaxAmount(i, 1);
    return desk.operate();
}

void confirmOrFail(benchmark::State &state, collections::CollectionDesk &desk, const collections::PendingDocument *doc)
{
    if (!doc || !desk.confirm({.number = doc->number, .payer = "X"}))
        state.SkipWithError("the collection was refused");
}

// One receipt of 1 leu on the buildings tax of a different household each time, from
// "&OPEREAZA" of the confirmation window to the balance computed again.
void BM_StoredCollection(benchmark::State &state)
{
    Town &t = town(int(state.range(0)));
    testing::ScriptedInteraction ui;
    size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        collections::CollectionDesk desk(t.data, t.app, 2013, {}, {"ADMIN", ""}, ui);
        const auto *doc = operateOneLeu(desk, t.households[next++ % t.households.size()]);
        state.ResumeTiming();
        confirmOrFail(state, desk, doc);
    }
}

// What one payer at the cashier's desk costs, all of it timed: the household's balance
// computed on opening, then a collection of 1 leu on its buildings tax stored and the
// balance computed again. The engine's statement mix of the desk: point reads of
// Datorii/SoldCalc/Chitante by IDGOS, a few aggregates, one INSERT per receipt row, the
// balance rows updated, all in one transaction.
void deskPayers(benchmark::State &state, Town &t)
{
    testing::ScriptedInteraction ui;
    size_t next = t.households.size() / 3;
    for (auto _ : state) {
        collections::CollectionDesk desk(t.data, t.app, 2013, {}, {"ADMIN", ""}, ui);
        confirmOrFail(state, desk, operateOneLeu(desk, t.households[next++ % t.households.size()]));
    }
}

void BM_DeskPayer(benchmark::State &state) { deskPayers(state, town(int(state.range(0)))); }

// BM_DeskPayer with the town's tables on the server: every statement a round trip to it.
void BM_DeskPayerOnServer(benchmark::State &state) { deskPayers(state, serverTown(int(state.range(0)))); }

} // namespace

BENCHMARK(BM_DeskPayerOnServer)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeskPayer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalcSold)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BalanceInMemory)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoredCollection)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
