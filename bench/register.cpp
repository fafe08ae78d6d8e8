// What the register window asks of the headless register on a 10,000-household town: the
// opening (the household query), a keystroke in the name field (partial-key search), a
// change of locality (the record filter) with the list the grid shows, and a keystroke in
// the roll field. A keystroke should answer well under 100 ms.
//
//   bench_register [--benchmark_filter=...]

#include "register/demo_town.h"
#include "register/household_register.h"
#include "register/locality_list.h"
#include "register/patrimony_pages.h"
#include "scripted_interaction.h"
#include "storage/settings_store.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace kadrela;

namespace {

struct Town {
    testing::TempDir dir;
    storage::SettingsStore settings;
    std::unique_ptr<reg::PatrimonyPages> pages;
    testing::ScriptedInteraction ui;
    reg::LocalityList localities;

    Town()
    {
        reg::buildDemoTown(dir.path(), 10000, 2013);
        settings.load(dir.path());
        pages = std::make_unique<reg::PatrimonyPages>(dir.path(), reg::pageDefaultsFrom(settings));
        localities = reg::LocalityList::build(dir.path());
    }
    reg::HouseholdRegister opened()
    {
        reg::HouseholdRegister r(dir.path(), ui, localities, *pages, false);
        r.open();
        return r;
    }
};

Town &town()
{
    static Town t;
    return t;
}

void BM_OpenRegister(benchmark::State &state)
{
    town(); // built once, outside the measurement
    for (auto _ : state) {
        auto r = town().opened();
        benchmark::DoNotOptimize(r.displayedCount());
    }
}
BENCHMARK(BM_OpenRegister)->Unit(benchmark::kMillisecond);

void BM_NameKeystroke(benchmark::State &state)
{
    auto r = town().opened();
    const char *names[] = {"P", "PO", "POP", "POPE", "POPES"};
    int i = 0;
    for (auto _ : state)
        r.typeName(names[i++ % 5]);
}
BENCHMARK(BM_NameKeystroke)->Unit(benchmark::kMillisecond);

void BM_LocalityWithGridList(benchmark::State &state)
{
    auto r = town().opened();
    const auto &names = town().localities.names();
    size_t i = 0;
    for (auto _ : state) {
        r.chooseLocality(names[i++ % names.size()]);
        benchmark::DoNotOptimize(r.listed().size());
    }
}
BENCHMARK(BM_LocalityWithGridList)->Unit(benchmark::kMillisecond);

void BM_RollKeystrokeWithGridList(benchmark::State &state)
{
    auto r = town().opened();
    const char *rolls[] = {"1", "12", "123", "1234"};
    int i = 0;
    for (auto _ : state) {
        r.typeRoll(rolls[i++ % 4]);
        benchmark::DoNotOptimize(r.listed().size());
    }
}
BENCHMARK(BM_RollKeystrokeWithGridList)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
