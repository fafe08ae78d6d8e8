// The transfer to payment of every household of every locality of a demonstration town,
// for 1,000 to 10,000 households: the first transfer (every assessment and balance row
// written) and a second one over unchanged pages (rows read and compared, none written).
// The cost per household should not depend on the size of the town.
//
//   bench_transfer [--benchmark_filter=...]

#include "engine/storage/table_store.h"
#include "register/demo_town.h"
#include "temp_dir.h"
#include "transferred_town.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>

namespace fs = std::filesystem;
using namespace kadrela;

namespace {

// Each benchmark starts as a program that has read nothing yet: the process-wide table
// cache would otherwise still hold the towns of the benchmarks before (gigabytes at 10,000
// households), which slows the next one by a third and more on this machine.
void forgetCachedTables() { engine::TableStore::instance().clear(); }

// One pristine town per size, built once for the whole run.
const fs::path &pristineTown(int households)
{
    static std::map<int, std::unique_ptr<testing::TempDir>> towns;
    auto &dir = towns[households];
    if (!dir) {
        dir = std::make_unique<testing::TempDir>();
        reg::buildDemoTown(dir->path(), households, 2013);
        forgetCachedTables();
    }
    return dir->path();
}

void report(benchmark::State &state, int64_t rows)
{
    const auto households = static_cast<double>(state.range(0)) * double(state.iterations());
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
    state.counters["rows_per_s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    state.counters["s_per_household"] =
        benchmark::Counter(households, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FirstTransfer(benchmark::State &state)
{
    const fs::path &pristine = pristineTown(int(state.range(0)));
    int64_t rows = 0;
    std::unique_ptr<testing::TempDir> copy;
    for (auto _ : state) {
        state.PauseTiming(); // a fresh copy of the town, never transferred
        copy = std::make_unique<testing::TempDir>();
        fs::copy(pristine, copy->path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        rows += bench::transferAllLocalities(copy->path());
    }
    forgetCachedTables();
    report(state, rows);
}

void BM_SecondTransfer(benchmark::State &state)
{
    testing::TempDir copy;
    fs::copy(pristineTown(int(state.range(0))), copy.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const int64_t written = bench::transferAllLocalities(copy.path());
    int64_t rows = 0;
    for (auto _ : state)
        rows += bench::transferAllLocalities(copy.path());
    state.counters["first_rows"] = double(written);
    forgetCachedTables();
    report(state, rows);
}

} // namespace

BENCHMARK(BM_FirstTransfer)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SecondTransfer)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
