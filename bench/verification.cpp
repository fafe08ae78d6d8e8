// The verification window's upper grid on a 450,000-row SoldCalc.dbf: reading the table's
// rows (what the window does off its thread before it shows them), a keystroke in the "ROL"
// field filtering the rows loaded, and the same keystroke with the grid that shows them (its
// reset and the fitting of its columns). A keystroke should answer well under 100 ms.
//
//   QT_QPA_PLATFORM=offscreen bench_verification [--benchmark_filter=...]

#include "app/ui/Grids.h"
#include "engine/database.h"
#include "engine/table.h"
#include "engine/table_rows.h"
#include "storage/schema.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <string>

using namespace kadrela;

namespace {

constexpr int kRows = 450000;

// Three balance groups for each of 150,000 rolls, amounts varying.
struct Balances {
    testing::TempDir dir;
    std::string path;

    Balances()
    {
        const storage::TableDef *def = storage::findTable("SoldCalc.dbf");
        engine::Database db;
        db.execute(storage::createTableStatement(dir.path(), *def));
        path = storage::tablePath(dir.path(), "SoldCalc.dbf");
        const char *groups[] = {"Impozit pe cladiri", "Impozit pe teren intravilan", "Impozit pe mijloace de transport"};
        engine::appendRows(path, [&](const engine::AppendRow &append) {
            for (int r = 0; r < kRows; ++r) {
                std::vector<engine::Value> row;
                row.push_back(engine::Value::number(r + 1));
                row.push_back(engine::Value::number(r / 3 + 1));
                row.push_back(engine::Value::text(r % 2 ? "DEAL" : "VALE"));
                row.push_back(engine::Value::text(std::to_string(r / 3 + 1)));
                row.push_back(engine::Value::text(groups[r % 3]));
                for (size_t f = 5; f + 1 < def->fields.size(); ++f)
                    row.push_back(engine::Value::number(double((r * 7 + int(f)) % 1000)));
                row.push_back(engine::Value::text("A"));
                append(row);
            }
        });
    }
};

Balances &balances()
{
    static Balances b;
    return b;
}

// The rolls a clerk types, one keystroke at a time, and back.
const char *const kTyped[] = {"1", "12", "123", "1234", "12345", "1234", "123", "12", "1", ""};

void BM_LoadRows(benchmark::State &state)
{
    balances();
    for (auto _ : state) {
        engine::Table table;
        table.open(balances().path);
        app::TableModel model;
        model.setKeyField("ROL");
        auto rows = app::TableModel::readRows(table, "ROL");
        model.reload(&table, std::move(rows));
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_LoadRows)->Unit(benchmark::kMillisecond);

void BM_FilterKeystroke(benchmark::State &state)
{
    engine::Table table;
    table.open(balances().path);
    app::TableModel model;
    model.setKeyField("ROL");
    model.reload(&table);
    size_t i = 0;
    for (auto _ : state) {
        model.setKeyFilter(QString::fromLatin1(kTyped[i++ % std::size(kTyped)]));
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

void BM_FilterKeystrokeInGrid(benchmark::State &state)
{
    engine::Table table;
    table.open(balances().path);
    app::TableModel model;
    model.setKeyField("ROL");
    model.reload(&table);
    app::Grid grid;
    grid.resize(1000, 500);
    grid.setModel(&model);
    grid.show();
    QApplication::processEvents();
    size_t i = 0;
    for (auto _ : state) {
        model.setKeyFilter(QString::fromLatin1(kTyped[i++ % std::size(kTyped)]));
        grid.repaint();
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_FilterKeystrokeInGrid)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
