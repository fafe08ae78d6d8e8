// The whole-town transfer as the register window runs it (on a worker thread, its progress
// shown in the progress window on the window's thread, the stop button offered) beside the
// command line's `transfer --all` (the same run on the calling thread, nothing shown), on a
// fresh copy of a demonstration town for each run. Wall time: the window's work is on
// another thread.
//
//   QT_QPA_PLATFORM=offscreen bench_transfer_window [--benchmark_filter=...]

#include "app/ui/BackgroundOperation.h"
#include "app/ui/QtInteraction.h"
#include "register/transfer.h"
#include "scripted_interaction.h"
#include "storage/settings_store.h"
#include "temp_dir.h"
#include "transferred_town.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace kadrela;

namespace {

// Runs `transfer` on a fresh copy of the town in each iteration; the copy is not timed.
template <typename Transfer>
void eachOnAFreshTown(benchmark::State &state, Transfer &&transfer)
{
    const fs::path &pristine = bench::pristineDemoTown(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        testing::TempDir copy;
        bench::copyTown(pristine, copy.path());
        bench::forgetCachedTables();
        storage::SettingsStore settings;
        settings.load(copy.path());
        state.ResumeTiming();
        transfer(copy.path(), settings);
        state.PauseTiming();
        bench::forgetCachedTables();
        state.ResumeTiming();
    }
    state.counters["s_per_household"] = benchmark::Counter(double(state.range(0)) * double(state.iterations()),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CommandLine(benchmark::State &state)
{
    eachOnAFreshTown(state, [](const fs::path &data, const storage::SettingsStore &settings) {
        testing::ScriptedInteraction ui;
        benchmark::DoNotOptimize(reg::transferWholeTown(data, settings, ui, false).rowsWritten);
    });
}

void BM_Window(benchmark::State &state)
{
    QWidget window;
    window.resize(1366, 740);
    window.show();
    app::QtInteraction windowUi(&window);
    eachOnAFreshTown(state, [&](const fs::path &data, const storage::SettingsStore &settings) {
        app::runStoppable(windowUi, "Adaugare localitati la plata",
                          [&](storage::Interaction &ui, const app::StopAsked &stop) {
                              benchmark::DoNotOptimize(reg::transferWholeTown(data, settings, ui, false, stop).rowsWritten);
                          });
    });
}

} // namespace

BENCHMARK(BM_CommandLine)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Window)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
