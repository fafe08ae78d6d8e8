// One household in a fresh process, on a transferred demonstration town of 1,000 and
// 10,000 households (and larger ones when asked): `kadrela-cli` as a new process for a
// household's balance (the start-up's index files beside the per-household tables, and
// without them), a collection, a search by name and one locality's payment notices, beside
// a fresh process reading the same household's rows of Datorii from SQLite through an index
// on IDGOS; and the transfer of a whole town as a new process, its peak memory beside the
// data folder's size. Reported per run: the child's CPU time (user + system, ms) and peak
// memory (MiB), which a loaded machine changes far less than wall time.
//
// The towns are built once and kept in build-bench/household-towns/ (remove the folder to
// build them again). The sizes: KADRELA_BENCH_HOUSEHOLDS, default "1000,10000". Up to
// 10,000 households a town is built and transferred here; a larger one (a multiple of
// 1,000) is made of copies of a transferred 1,000-household town (replicated_town.h), as
// its transfer in this process would take tens of gigabytes. A transferred household has
// 150 rows of Datorii (331 bytes each), so Datorii outgrows the 2 GiB of a dBase file past
// 43,000 households: 40,000 is the largest round size.
//
//   [KADRELA_BENCH_HOUSEHOLDS=1000,10000,40000] bench_household [--benchmark_filter=...]

#include "base/sql_quote.h"
#include "engine/database.h"
#include "engine/maintenance.h"
#include "engine/result_set.h"
#include "engine/table_files.h"
#include "engine/table_rows.h"
#include "fresh_process.h"
#include "sqlite_side.h"
#include "storage/schema.h"
#include "replicated_town.h"
#include "temp_dir.h"
#include "transferred_town.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace kadrela;

namespace {

const char *const kHouseholdTables[] = {"Datorii.dbf", "SoldCalc.dbf", "Chitante.dbf", "Debit.dbf",
                                        "Gospodar.dbf", "Pag1.dbf",    "Pag2.dbf",     "Pag4.dbf",
                                        "Pag5.dbf",    "Pag6.dbf",     "Pag7.dbf",     "Pag8.dbf"};

struct Town {
    fs::path app;          // the application folder
    fs::path data;         // its data folder
    int64_t household = 0; // one in the middle with something to pay
    std::string locality;  // its locality
    std::string name;      // a part of its name, for the search
    fs::path sqlite;       // Datorii in SQLite with an index on IDGOS
};

std::string self;

// Datorii of the data folder copied into a SQLite database with an index on IDGOS.
void copyDatoriiToSqlite(const fs::path &data, const fs::path &sqlite)
{
    fs::remove(sqlite);
    sqlite3 *lite = nullptr;
    sqlite3_open(sqlite.c_str(), &lite);
    const auto datorii = engine::readTableRows(storage::tablePath(data, "Datorii.dbf"));
    std::string create = "CREATE TABLE Datorii (";
    for (size_t f = 0; f < datorii.fields().size(); ++f)
        create += (f ? ", " : "") + datorii.fields()[f].name + (datorii.fields()[f].type == 'C' ? " TEXT" : " REAL");
    sqliteExec(lite, create + ")");
    sqliteExec(lite, "BEGIN");
    std::string insert = "INSERT INTO Datorii VALUES (";
    for (size_t f = 0; f < datorii.fields().size(); ++f)
        insert += f ? ", ?" : "?";
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(lite, (insert + ")").c_str(), -1, &st, nullptr);
    for (size_t r = 0; r < datorii.rowCount(); ++r) {
        for (size_t f = 0; f < datorii.fields().size(); ++f) {
            const engine::Value &v = datorii.at(r, static_cast<int>(f));
            const int at = static_cast<int>(f) + 1;
            if (v.isNull())
                sqlite3_bind_null(st, at);
            else if (v.isNumber())
                sqlite3_bind_double(st, at, v.asNumber());
            else
                sqlite3_bind_text(st, at, v.asText().c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqliteExec(lite, "COMMIT");
    sqliteExec(lite, "CREATE INDEX DatoriiIdgos ON Datorii (IDGOS)");
    sqlite3_close(lite);
}

// A demonstration town of that size transferred in this process, Datorii copied to SQLite.
void buildTransferredTown(const Town &t, int households)
{
    reg::buildDemoTown(t.data, households, 2013);
    bench::transferAllLocalities(t.data);
    const engine::Database db;
    db.execute("UPDATE " + base::quoteSql(storage::tablePath(t.data, "CODCL.dbf"))
               + " SET CODCLF=\"07.02.01\", CODCLJ=\"07.02.02\"");
    copyDatoriiToSqlite(t.data, t.sqlite);
    engine::forgetCachedTables();
}

// The index files the start-up keeps, for the tables that have none.
void addMissingIndexFiles(const fs::path &data);

// The household measured: one in the middle of those owing building tax, its locality and
// the beginning of its name.
void pickHousehold(Town &t)
{
    const engine::Database db;
    auto rs = db.query("SELECT IDGOS FROM " + base::quoteSql(storage::tablePath(t.data, "SoldCalc.dbf"))
                       + " WHERE REST>0 AND GRUPA=\"Impozit pe cladiri\"");
    std::vector<int64_t> owing;
    for (rs.first(); !rs.eof(); rs.next())
        owing.push_back(std::llround(rs.number("IDGOS")));
    t.household = owing.at(owing.size() / 2);
    auto g = db.query("SELECT SATUL, NUMEP FROM " + base::quoteSql(storage::tablePath(t.data, "Gospodar.dbf"))
                      + " WHERE IDGOS=" + std::to_string(t.household));
    g.first();
    t.locality = g.text("SATUL");
    t.name = g.text("NUMEP").substr(0, 6);
    engine::forgetCachedTables();
}

const fs::path &townsFolder()
{
    static const fs::path folder = fs::path(self).parent_path().parent_path() / "household-towns";
    return folder;
}

// The 1,000-household town the larger ones are copies of, transferred once and never
// changed (the benchmarks write to the towns they measure).
Town &replicaSource()
{
    static Town small;
    if (!small.app.empty())
        return small;
    small.app = townsFolder() / "replica-source-1000";
    small.data = small.app / "Data";
    small.sqlite = small.app / "datorii.sqlite";
    if (!fs::exists(small.app / "built")) {
        fs::remove_all(small.app);
        fs::create_directories(small.app);
        buildTransferredTown(small, 1000);
        std::ofstream(small.app / "built") << "built\n";
    }
    pickHousehold(small);
    return small;
}

bool isReplicated(int households) { return households > 10000 && households % 1000 == 0; }

// Copies of the replica source: the tables, read back by dbfread before anything is
// measured on them, Datorii in SQLite and the index files.
void buildReplicatedTown(const Town &t, int copies)
{
    const Town &small = replicaSource();
    bench::replicateTown(small.data, t.data, copies);
    const std::string check = "/usr/bin/python3 '" + std::string(KADRELA_CHECK_REPLICA) + "' '"
                              + small.data.string() + "' '" + t.data.string() + "' " + std::to_string(copies);
    if (std::system(check.c_str()) != 0)
        throw std::runtime_error("the replicated town does not match its small town: " + t.data.string());
    // The small town's rows of Datorii once per copy, their identifiers moved as the tables'.
    copySqliteTableShifted(small.sqlite, "Datorii", bench::identifierCounters(small.data), copies, t.sqlite);
    addMissingIndexFiles(t.data);
}

// Fails when the program prints another balance for a replicated household than for the
// small town's original.
void compareBalances(const Town &small, const Town &t);

// The town of that size, built once into build-bench/household-towns/N (the application
// folder, data in N/Data). A replicated town measures the middle copy of the household the
// 1,000-household town measures, so every size measures the same household's rows and a
// locality of the same share of the town.
Town &town(int households)
{
    static std::map<int, Town> towns;
    Town &t = towns[households];
    if (!t.app.empty())
        return t;
    t.app = townsFolder() / std::to_string(households);
    t.data = t.app / "Data";
    t.sqlite = t.app / "datorii.sqlite";
    const fs::path built = t.app / "built";
    const bool build = !fs::exists(built);
    if (build) {
        fs::remove_all(t.app);
        if (isReplicated(households)) {
            buildReplicatedTown(t, households / 1000);
        } else {
            fs::create_directories(t.app);
            buildTransferredTown(t, households);
        }
    }
    if (isReplicated(households)) {
        const Town &small = replicaSource();
        const int copies = households / 1000;
        t.household = small.household + copies / 2 * bench::identifierCounters(small.data).at("IDGOS");
        t.locality = small.locality;
        t.name = small.name;
        if (build) // before the collections measured on it change the household
            compareBalances(small, t);
    } else {
        pickHousehold(t);
    }
    if (build)
        std::ofstream(built) << "built\n";
    return t;
}

// The index files the start-up keeps: IDGOS of each household table, and the others.
std::vector<std::pair<fs::path, std::string>> keptIndexFiles(const fs::path &data)
{
    std::vector<std::pair<fs::path, std::string>> kept;
    for (const char *file : kHouseholdTables)
        kept.emplace_back(storage::tablePath(data, file), "IDGOS");
    const std::pair<const char *, const char *> others[] = {
        {"Gospodar.dbf", "SATUL"}, {"Gospodar.dbf", "NUMEP"}, {"Chitante.dbf", "NR"}, {"Chitante.dbf", "IDCHIT"}};
    for (const auto &[file, field] : others)
        kept.emplace_back(storage::tablePath(data, file), field);
    return kept;
}

// "Gospodar.dbf", "SATUL" -> "Gospodar.SATUL.kix"
fs::path indexFileOf(const fs::path &table, const std::string &field)
{
    return fs::path(table).replace_extension("." + field + ".kix");
}

void addMissingIndexFiles(const fs::path &data)
{
    for (const auto &[table, field] : keptIndexFiles(data)) {
        if (fs::exists(table) && !fs::exists(indexFileOf(table, field))) {
            engine::addIndex(table.string(), field);
            engine::forgetCachedTables(); // one large table in memory at a time
        }
    }
}

// Builds (with) or removes (without) the index files the start-up keeps. Our writers keep
// the ones there true, and a stale one is written anew by the next reader.
void setIndexFiles(const Town &t, bool with)
{
    if (with) {
        addMissingIndexFiles(t.data);
        return;
    }
    for (const auto &[table, field] : keptIndexFiles(t.data))
        fs::remove(indexFileOf(table, field));
    engine::forgetCachedTables();
}

using bench::reportUsage;
using bench::Usage;

std::vector<std::string> cli(const fs::path &app, const std::vector<std::string> &args)
{
    return bench::cliProgram(KADRELA_CLI, app, args);
}

Usage run(const std::vector<std::string> &program, const std::vector<std::string> &extraEnv)
{
    return bench::runFresh(program, extraEnv);
}

std::string registry(const fs::path &app) { return bench::registryOf(app); }

std::string balanceWithoutIdentifiers(const Town &t) { return bench::printedBalance(KADRELA_CLI, t.app, t.household); }

void compareBalances(const Town &small, const Town &t)
{
    const std::string want = balanceWithoutIdentifiers(small);
    if (want.find("Total datorie") == std::string::npos || balanceWithoutIdentifiers(t) != want)
        throw std::runtime_error("household " + std::to_string(t.household) + " of " + t.data.string()
                                 + " has not the balance of household " + std::to_string(small.household)
                                 + " of " + small.data.string());
}

// kadrela-cli balance --household, a new process each time. Arguments: households, index files.
void BM_FreshBalance(benchmark::State &state)
{
    Town &t = town(int(state.range(0)));
    setIndexFiles(t, state.range(1) != 0);
    std::vector<Usage> runs;
    for (auto _ : state)
        runs.push_back(run(cli(t.app, {"balance", "--household", std::to_string(t.household)}), {registry(t.app)}));
    reportUsage(state, runs);
}

// kadrela-cli collect: one leu of the building tax paid, a receipt stored each time.
void BM_FreshCollect(benchmark::State &state)
{
    Town &t = town(int(state.range(0)));
    setIndexFiles(t, true);
    std::vector<Usage> runs;
    for (auto _ : state)
        runs.push_back(
            run(cli(t.app, {"collect", "--household", std::to_string(t.household), "--pay", "Impozit pe cladiri=1"}),
                {registry(t.app)}));
    reportUsage(state, runs);
}

// kadrela-cli search by the beginning of the household's name in its locality.
void BM_FreshSearch(benchmark::State &state)
{
    Town &t = town(int(state.range(0)));
    setIndexFiles(t, true);
    std::vector<Usage> runs;
    for (auto _ : state)
        runs.push_back(run(cli(t.app, {"search", "--name", t.name, "--locality", t.locality}), {registry(t.app)}));
    reportUsage(state, runs);
}

// The notices' RTF files a run left in the application folder (a large locality's are
// a hundred megabytes).
void removeNotices(const Town &t)
{
    for (const auto &e : fs::directory_iterator(t.app))
        if (e.path().filename().string().rfind("Instiintare", 0) == 0)
            fs::remove(e.path());
}

// kadrela-cli notices for a locality (every household of it), a new process each time.
void measureNotices(benchmark::State &state, const Town &t, const std::string &locality)
{
    std::vector<Usage> runs;
    for (auto _ : state) {
        runs.push_back(run(cli(t.app, {"notices", "--locality", locality, "--date", "15.05.2013"}), {registry(t.app)}));
        state.PauseTiming();
        removeNotices(t);
        state.ResumeTiming();
    }
    reportUsage(state, runs);
}

// kadrela-cli notices for the household's locality.
void BM_FreshLocalityNotices(benchmark::State &state)
{
    Town &t = town(int(state.range(0)));
    setIndexFiles(t, true);
    measureNotices(state, t, t.locality);
}

// The locality with the most households (41% of the demonstration town's): its notices pass
// the quarter of Datorii after which a visit of most households would read it whole.
std::string largestLocality(const Town &t)
{
    auto rs = engine::Database().query("SELECT SATUL, COUNT(*) AS N FROM "
                                       + base::quoteSql(storage::tablePath(t.data, "Gospodar.dbf")) + " GROUP BY SATUL");
    std::string largest;
    double most = 0;
    for (rs.first(); !rs.eof(); rs.next())
        if (rs.number("N") > most) {
            most = rs.number("N");
            largest = rs.text("SATUL");
        }
    engine::forgetCachedTables();
    return largest;
}

// kadrela-cli notices for the largest locality: memory that does not grow with it.
void BM_FreshLargestLocalityNotices(benchmark::State &state)
{
    Town &t = town(int(state.range(0)));
    setIndexFiles(t, true);
    measureNotices(state, t, largestLocality(t));
}

// The transfer of a town not yet transferred, as a new process (`transfer --all`): its peak
// memory beside the data folder's size after it.
void BM_FreshTransfer(benchmark::State &state)
{
    std::vector<Usage> runs;
    double folderMiB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        testing::TempDir dir;
        reg::buildDemoTown(dir / "Data", int(state.range(0)), 2013);
        engine::forgetCachedTables();
        state.ResumeTiming();
        runs.push_back(run(cli(dir.path(), {"transfer", "--all"}), {registry(dir.path())}));
        folderMiB = 0;
        for (const auto &e : fs::directory_iterator(dir / "Data"))
            if (e.is_regular_file())
                folderMiB += static_cast<double>(e.file_size()) / (1024.0 * 1024.0);
    }
    reportUsage(state, runs);
    state.counters["data_MiB"] = folderMiB;
}

// A new process reading the household's rows of Datorii from SQLite through its index.
void BM_FreshSqliteHousehold(benchmark::State &state)
{
    Town &t = town(int(state.range(0)));
    std::vector<Usage> runs;
    for (auto _ : state)
        runs.push_back(run({self, "--read-household", t.sqlite.string(), std::to_string(t.household)}, {}));
    reportUsage(state, runs);
}

// The benchmarks for every size of KADRELA_BENCH_HOUSEHOLDS.
void registerBenchmarks()
{
    const std::vector<int> sizes = bench::townSizes("KADRELA_BENCH_HOUSEHOLDS", "1000,10000");
    const auto each = [&](const char *name, void (*fn)(benchmark::State &), std::vector<int64_t> extra = {}) {
        for (int n : sizes) {
            // A town too large to transfer here is not transferred as a benchmark either.
            if (name == std::string("BM_FreshTransfer") && n > 10000)
                continue;
            std::vector<int64_t> args = {n};
            args.insert(args.end(), extra.begin(), extra.end());
            auto *b = benchmark::RegisterBenchmark(name, fn)->Args(args)->Unit(benchmark::kMillisecond);
            b->Iterations(name == std::string("BM_FreshTransfer") ? 1 : 3);
        }
    };
    each("BM_FreshBalance", BM_FreshBalance, {1});
    each("BM_FreshBalance", BM_FreshBalance, {0});
    each("BM_FreshCollect", BM_FreshCollect);
    each("BM_FreshSearch", BM_FreshSearch);
    each("BM_FreshLocalityNotices", BM_FreshLocalityNotices);
    each("BM_FreshLargestLocalityNotices", BM_FreshLargestLocalityNotices);
    each("BM_FreshSqliteHousehold", BM_FreshSqliteHousehold);
    each("BM_FreshTransfer", BM_FreshTransfer);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--read-household") == 0)
        return readHouseholdRows(argv[2], argv[3]);
    self = fs::absolute(fs::read_symlink("/proc/self/exe")).string();
    benchmark::Initialize(&argc, argv);
    registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
