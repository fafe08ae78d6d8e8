// The cashier's household search "Alegere ROL" on a 10,000-household town with the index
// files the start-up keeps (NUMEP and SATUL of Gospodar): the window opened by a workstation
// that has not read the register, a name typed letter by letter, a roll number typed; beside
// them the whole register copied as the window did before (HouseholdSearch of the folder).
// Run offscreen: QT_QPA_PLATFORM=offscreen bench_desk_search
//
//   bench_desk_search [--benchmark_filter=...]

#include "collections/household_search.h"
#include "collections/ui/SearchWindow.h"
#include "engine/maintenance.h"
#include "engine/table_files.h"
#include "register/demo_town.h"
#include "storage/schema.h"
#include "temp_dir.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QTableView>

#include <benchmark/benchmark.h>

using namespace kadrela;

namespace {

const std::filesystem::path &town()
{
    static testing::TempDir dir;
    static bool built = false;
    if (!built) {
        reg::buildDemoTown(dir.path(), 10000, 2013);
        const std::string gospodar = storage::tablePath(dir.path(), "Gospodar.dbf");
        engine::addIndex(gospodar, "NUMEP");
        engine::addIndex(gospodar, "SATUL");
        built = true;
    }
    return dir.path();
}

// Opening in a workstation that has read nothing: the localities and every household listed.
void BM_OpenSearch(benchmark::State &state)
{
    town();
    for (auto _ : state) {
        engine::forgetCachedTables();
        collections::ui::SearchWindow window(town());
        benchmark::DoNotOptimize(window.grid()->model()->rowCount());
    }
}
BENCHMARK(BM_OpenSearch)->Unit(benchmark::kMillisecond);

// What the window did on opening before: the register copied whole.
void BM_CopyOfRegister(benchmark::State &state)
{
    town();
    for (auto _ : state) {
        engine::forgetCachedTables();
        const collections::HouseholdSearch copy(town());
        benchmark::DoNotOptimize(copy.size());
    }
}
BENCHMARK(BM_CopyOfRegister)->Unit(benchmark::kMillisecond);

// A keystroke in the name field, the window open.
void BM_NameKeystroke(benchmark::State &state)
{
    engine::forgetCachedTables();
    collections::ui::SearchWindow window(town());
    const char *names[] = {"P", "PO", "POP", "POPE", "POPES"};
    int i = 0;
    for (auto _ : state)
        window.nameField()->setText(QString::fromLatin1(names[i++ % 5]));
}
BENCHMARK(BM_NameKeystroke)->Unit(benchmark::kMillisecond);

// A keystroke in the roll field (no index file: the register the engine holds).
void BM_RolKeystroke(benchmark::State &state)
{
    engine::forgetCachedTables();
    collections::ui::SearchWindow window(town());
    const char *rolls[] = {"1", "12", "123"};
    int i = 0;
    for (auto _ : state)
        window.rolField()->setText(QString::fromLatin1(rolls[i++ % 3]));
}
BENCHMARK(BM_RolKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
