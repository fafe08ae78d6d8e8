// The registers on a transferred demonstration town of 1,000 and 10,000 households: the
// roll register written into one workbook ("Export in Excel": every household's roll page,
// the pages going on in further sheets past 65,536 rows) and Registrul Matricol (land, and
// the three registers side by side with the general totals). The cost per household should
// not depend on the size of the town.
//
//   bench_registers [--benchmark_filter=...]

#include "base/date.h"
#include "reports/matricol_register.h"
#include "reports/roll_register.h"
#include "temp_dir.h"
#include "transferred_town.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>

namespace fs = std::filesystem;
using namespace kadrela;

namespace {

// One transferred town per size, built once for the whole run.
const bench::TransferredTown &town(int households)
{
    static std::map<int, bench::TransferredTown> towns;
    bench::TransferredTown &t = towns[households];
    if (!t.dir)
        t = bench::buildTransferredTown(households);
    return t;
}

void report(benchmark::State &state)
{
    const auto households = static_cast<double>(state.range(0)) * double(state.iterations());
    state.counters["s_per_household"] =
        benchmark::Counter(households, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Every household of every locality, selected, each page built and written, the workbook saved.
void BM_RollRegisterExport(benchmark::State &state)
{
    const bench::TransferredTown &t = town(int(state.range(0)));
    testing::ScriptedInteraction ui;
    const reports::ListContext c{t.data, t.app, &ui};
    int64_t sheets = 0;
    for (auto _ : state) {
        const auto households = reports::selectRollRegister(ui, t.data, {});
        const auto totals = reports::exportRollRegister(c, 2013, *base::Date::parse("15.05.2013"), *households,
                                                        t.app / "rol.xls");
        sheets = totals.totals[1].second;
    }
    state.counters["sheets"] = double(sheets);
    report(state);
}

void matricol(benchmark::State &state, reports::MatricolKind kind)
{
    const bench::TransferredTown &t = town(int(state.range(0)));
    testing::ScriptedInteraction ui;
    const reports::ListContext c{t.data, t.app, &ui};
    for (auto _ : state) {
        const auto sheet = reports::matricolRegister(ui, t.data, kind, {});
        reports::writeMatricolRegister(c, *sheet, t.app / "matricol.xls");
    }
    report(state);
}

void BM_MatricolLand(benchmark::State &state) { matricol(state, reports::MatricolKind::Land); }
void BM_MatricolCumulat(benchmark::State &state) { matricol(state, reports::MatricolKind::Cumulated); }

} // namespace

BENCHMARK(BM_RollRegisterExport)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MatricolLand)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MatricolCumulat)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
