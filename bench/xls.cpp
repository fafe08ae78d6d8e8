// What a clerk waits for with the big lists: filling a template with 10,000 records
// (copying the record row, writing the values, recomputing the totals, saving), and
// writing a free-form list of the same size.
//   cmake -B build-bench -DCMAKE_BUILD_TYPE=Release -DKADRELA_BENCH=ON && ./build-bench/bench/bench_xls

#include "reports/export_xls_model.h"
#include "storage/xls_templates.h"
#include "temp_dir.h"
#include "xls/xl_writer.h"

#include <benchmark/benchmark.h>

namespace {

// Times two ways of writing a large spreadsheet on the same number of rows, 10,000 as registered:
// filling the default "GRAD" template through the export model, and writing a free-form list cell
// by cell with the sheet writer. QuietInteraction answers every message with Renunt and every file
// or folder chooser with nothing, and its progress calls do nothing, so no run can stop to wait
// for a person. The rows are built once, before the timed loop, so only filling and saving are
// measured. Both benchmarks report items as iterations times rows, which gives rows per second.
class QuietInteraction : public kadrela::storage::Interaction {
public:
    int message(const std::string &, const std::string &, int, int) override { return kadrela::storage::ResultRenunt; }
    void fieldProblem(const std::string &, const std::string &) override {}
    void progressShow() override {}
    void progressDescribe(const std::string &) override {}
    void progressSetMaximum(int) override {}
    void progressSetPosition(int) override {}
    void progressStep() override {}
    void progressHide() override {}
    std::optional<std::filesystem::path> chooseOpenFile(const std::string &, const std::string &) override { return {}; }
    std::optional<std::filesystem::path> chooseSaveFile(const std::string &, const std::string &, const std::filesystem::path &) override
    {
        return {};
    }
    std::optional<std::filesystem::path> chooseFolder(const std::string &, const std::filesystem::path &) override { return {}; }
    void openWithAssociatedProgram(const std::filesystem::path &) override {}
};

// The group column cycles on i % 3, so of 10,000 rows the 3,334 with i divisible by 3 get the land
// tax and 6,666 the buildings tax; the numeric columns are small remainders, so values vary but
// stay bounded.
kadrela::reports::MemoryRows records(int count)
{
    using kadrela::reports::FieldValue;
    std::vector<std::vector<FieldValue>> rows;
    rows.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        rows.push_back({std::string(i % 3 ? "Impozit pe cladiri" : "Impozit pe teren intravilan"),
                        std::string(i % 2 ? "FIZICA" : "JURIDICA"), double(1000 + i), double(i % 97), double(i % 13),
                        double(i % 7)});
    return kadrela::reports::MemoryRows({"Grupa", "Tip", "MAT0", "DEBITE", "SCAZ", "BONIF"}, std::move(rows));
}

void BM_FillTemplate(benchmark::State &state)
{
    kadrela::testing::TempDir dir;
    // The template is written once, outside the loop; every iteration saves over the same
    // Rap0.xls.
    const auto model = dir / "GradRec0.xls";
    kadrela::storage::writeDefaultTemplate("GRAD", model);
    kadrela::reports::MemoryRows rows = records(static_cast<int>(state.range(0)));
    QuietInteraction interaction;
    for (auto _ : state) {
        // A fresh model each iteration, so opening the template counts in the measured time.
        kadrela::reports::ExportXLSModel xls(dir.path(), interaction);
        xls.OpenTemplate(model);
        xls.SetMarkerText("#LADATA", "la data de 31.12.2013");
        xls.FillRows(rows);
        xls.saveAs(dir / "Rap0.xls");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillTemplate)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FreeFormList(benchmark::State &state)
{
    kadrela::testing::TempDir dir;
    for (auto _ : state) {
        kadrela::xls::SheetWriter w(dir / "Lista0.xls");
        const int regular = w.registerFont({u"Arial", 9, false});
        w.setFont(regular);
        w.setBorders(kadrela::xls::BorderAll);
        // Rows and columns start at 1; each row gets eight cells, the last five r * c % 1000, e.g.
        // row 7, column 4 holds 28.
        for (int r = 1; r <= state.range(0); ++r) {
            w.writeNumber(r, 1, r);
            w.writeText(r, 2, "Popescu Ion " + std::to_string(r));
            w.writeText(r, 3, "Str. Principala nr. " + std::to_string(r % 300));
            for (int c = 4; c <= 8; ++c)
                w.writeNumber(r, c, r * c % 1000);
        }
        w.save();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FreeFormList)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
