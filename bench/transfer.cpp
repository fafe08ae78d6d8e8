// The transfer to payment of every household of every locality of a demonstration town,
// for 1,000 to 10,000 households: the first transfer (every assessment and balance row
// written) and a second one over unchanged pages (rows read and compared, none written).
// The cost per household should not depend on the size of the town.
//
//   bench_transfer [--benchmark_filter=...]

#include "temp_dir.h"
#include "transferred_town.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using namespace kadrela;

namespace {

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
    const fs::path &pristine = bench::pristineDemoTown(int(state.range(0)));
    int64_t rows = 0;
    std::unique_ptr<testing::TempDir> copy;
    for (auto _ : state) {
        state.PauseTiming(); // a fresh copy of the town, never transferred
        copy = std::make_unique<testing::TempDir>();
        bench::copyTown(pristine, copy->path());
        state.ResumeTiming();
        rows += bench::transferAllLocalities(copy->path());
    }
    bench::forgetCachedTables();
    report(state, rows);
}

void BM_SecondTransfer(benchmark::State &state)
{
    testing::TempDir copy;
    bench::copyTown(bench::pristineDemoTown(int(state.range(0))), copy.path());
    const int64_t written = bench::transferAllLocalities(copy.path());
    int64_t rows = 0;
    for (auto _ : state)
        rows += bench::transferAllLocalities(copy.path());
    state.counters["first_rows"] = double(written);
    bench::forgetCachedTables();
    report(state, rows);
}

} // namespace

BENCHMARK(BM_FirstTransfer)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SecondTransfer)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
