// A town's tables on a PostgreSQL server (a throwaway cluster on this machine, or the server
// KADRELA_TEST_SERVER names) beside the embedded engine:
//   - the import of a transferred demonstration town of 1,000 and 10,000 households into a
//     new schema, its rows by COPY (BM_ImportTown) and, for the ratio, by the prepared
//     INSERT a row sent in the pipeline the import used before (BM_ImportTownByInserts);
//   - the export of the imported schema as dBase files (BM_ExportTown); after the last
//     export, the files are compared with the town's own, field by field, with dbfread
//     (tests/server/compare_dbf.py), and the benchmark fails when they differ;
//   - the first transfer to payment of a whole 1,000-household town on the server
//     (BM_TransferOnServer) beside the same on the embedded engine (BM_TransferEmbedded).
//
//   bench_server [--benchmark_filter=...]

#include "base/ascii_case.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/server_backend.h"
#include "engine/server/server_connection.h"
#include "engine/table_files.h"
#include "engine/table_rows.h"
#include "register/demo_town.h"
#include "run_process.h"
#include "temp_dir.h"
#include "throwaway_server.h"
#include "transferred_town.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace kadrela;

namespace {

testing::ThrowawayServer &server()
{
    static testing::ThrowawayServer instance;
    return instance;
}

// A schema name of its own for each use.
std::string freshSchema()
{
    static int next = 0;
    return server().connectionString() + "?schema=bench_" + std::to_string(::getpid()) + "_" + std::to_string(++next);
}

void dropSchema(engine::server::Connection &connection)
{
    connection.execute("DROP SCHEMA IF EXISTS " + engine::server::quoteIdentifier(connection.schema()) + " CASCADE");
}

// One transferred town per size, built once for the whole run.
const bench::TransferredTown &transferredTown(int households)
{
    static std::map<int, bench::TransferredTown> towns;
    bench::TransferredTown &t = towns[households];
    if (!t.dir) {
        t = bench::buildTransferredTown(households);
        engine::forgetCachedTables();
    }
    return t;
}

// One demonstration town per size, never transferred, built once.
const fs::path &pristineTown(int households)
{
    static std::map<int, std::unique_ptr<testing::TempDir>> towns;
    auto &dir = towns[households];
    if (!dir) {
        dir = std::make_unique<testing::TempDir>();
        reg::buildDemoTown(dir->path(), households, 2013);
        engine::forgetCachedTables();
    }
    return dir->path();
}

int64_t rowsOf(const std::vector<engine::server::ServerTable> &tables)
{
    int64_t rows = 0;
    for (const auto &t : tables)
        rows += t.rows;
    return rows;
}

void perRow(benchmark::State &state, int64_t rows)
{
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
    state.counters["rows_per_s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
}

void BM_ImportTown(benchmark::State &state)
{
    const auto &town = transferredTown(int(state.range(0)));
    int64_t rows = 0;
    for (auto _ : state) {
        engine::server::Connection connection(freshSchema());
        rows += rowsOf(engine::server::importDataFolder(connection, town.data));
        state.PauseTiming();
        dropSchema(connection);
        engine::forgetCachedTables();
        state.ResumeTiming();
    }
    perRow(state, rows);
}

// The import's work with the rows sent as the prepared INSERT of each row, in the
// pipeline: the same schema, the same tables, the same comparison before the commit.
void BM_ImportTownByInserts(benchmark::State &state)
{
    const auto &town = transferredTown(int(state.range(0)));
    int64_t rows = 0;
    for (auto _ : state) {
        engine::server::Connection connection(freshSchema());
        {
            engine::server::ServerTransaction transaction(connection);
            connection.execute("CREATE SCHEMA " + engine::server::quoteIdentifier(connection.schema()));
            for (const auto &entry : fs::directory_iterator(town.data)) {
                if (base::lowerAscii(entry.path().extension().string()) != ".dbf")
                    continue;
                const auto table = engine::readTableRows(entry.path().string());
                const auto &fields = table.fields();
                engine::server::createTable(connection, entry.path().filename().string(), fields);
                std::string names, marks;
                for (size_t i = 0; i < fields.size(); ++i) {
                    names += (i ? ", " : "") + engine::server::quoteIdentifier(base::lowerAscii(fields[i].name));
                    marks += (i ? ", $" : "$") + std::to_string(i + 1);
                }
                std::vector<std::vector<engine::Value>> values(table.rowCount());
                for (size_t row = 0; row < values.size(); ++row)
                    for (size_t field = 0; field < fields.size(); ++field)
                        values[row].push_back(table.at(row, static_cast<int>(field)));
                rows += connection.executeForEach("INSERT INTO " + engine::server::quoteIdentifier(base::lowerAscii(
                                                      entry.path().stem().string()))
                                                      + " (" + names + ") VALUES (" + marks + ")",
                                                  values);
            }
            if (!engine::server::compareWithDataFolder(connection, town.data).empty())
                state.SkipWithError("the tables on the server differ from the town's");
            transaction.commit();
        }
        state.PauseTiming();
        dropSchema(connection);
        engine::forgetCachedTables();
        state.ResumeTiming();
    }
    perRow(state, rows);
}

void BM_ExportTown(benchmark::State &state)
{
    const auto &town = transferredTown(int(state.range(0)));
    engine::server::Connection connection(freshSchema());
    const int64_t rows = rowsOf(engine::server::importDataFolder(connection, town.data));
    engine::forgetCachedTables();
    std::unique_ptr<testing::TempDir> out;
    for (auto _ : state) {
        state.PauseTiming();
        out = std::make_unique<testing::TempDir>();
        engine::forgetCachedTables();
        state.ResumeTiming();
        engine::server::exportSchema(connection, out->path() / "Data");
    }
    perRow(state, rows * int64_t(state.iterations()));
    engine::forgetCachedTables();
    const testing::ProcessRun compared =
        testing::runProcess("/usr/bin/python3 " + testing::shellQuoted(KADRELA_COMPARE_DBF) + " "
                            + testing::shellQuoted(town.data.string()) + " "
                            + testing::shellQuoted((out->path() / "Data").string()) + " 2>&1");
    if (compared.exitCode != 0)
        state.SkipWithError(("the export differs from the town: " + compared.out.substr(0, 400)).c_str());
    dropSchema(connection);
}

// A fresh copy of the never transferred town: its tables in a new schema and the folder
// that names them attached to it (its other files, the settings, beside them), or its
// files in a folder of their own.
struct TownCopy {
    testing::TempDir dir;
    std::unique_ptr<engine::server::Connection> schema;

    TownCopy(const fs::path &pristine, bool onServer)
    {
        if (!onServer) {
            fs::copy(pristine, dir.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            return;
        }
        schema = std::make_unique<engine::server::Connection>(freshSchema());
        engine::server::importDataFolder(*schema, pristine);
        for (const auto &entry : fs::directory_iterator(pristine)) {
            const std::string extension = base::lowerAscii(entry.path().extension().string());
            if (entry.is_regular_file() && extension != ".dbf" && extension != ".kix" && extension != ".mdx")
                fs::copy_file(entry.path(), dir.path() / entry.path().filename());
        }
    }
};

void transferBenchmark(benchmark::State &state, bool onServer)
{
    const fs::path &pristine = pristineTown(int(state.range(0)));
    int64_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine::forgetCachedTables();
        TownCopy copy(pristine, onServer);
        std::string connection;
        if (onServer) {
            connection = server().connectionString() + "?schema=" + copy.schema->schema();
            engine::server::attachFolder(copy.dir.path(), connection);
        }
        state.ResumeTiming();
        rows += bench::transferAllLocalities(copy.dir.path());
        state.PauseTiming();
        if (onServer) {
            engine::server::detachFolder(copy.dir.path());
            dropSchema(*copy.schema);
        }
        state.ResumeTiming();
    }
    engine::forgetCachedTables();
    perRow(state, rows);
    state.counters["ms_per_household"] = benchmark::Counter(
        double(state.range(0)) * double(state.iterations()) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TransferEmbedded(benchmark::State &state) { transferBenchmark(state, false); }
void BM_TransferOnServer(benchmark::State &state) { transferBenchmark(state, true); }

} // namespace

BENCHMARK(BM_ImportTown)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportTownByInserts)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportTown)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransferEmbedded)->Arg(1000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransferOnServer)->Arg(1000)->Iterations(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
