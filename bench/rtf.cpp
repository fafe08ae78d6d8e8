// Filling an RTF template whose one body line holds N placeholders (a hostile template in
// the shared folder once took gigabytes): time and peak memory should grow with N, not N².
//   scripts/build --bench bench_rtf && ./build-bench/bench/bench_rtf

#include "documents/rtf_replace.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sys/resource.h>

namespace {

// A template of one body line: N placeholders, two kinds taking turns.
std::filesystem::path writeTemplate(const std::filesystem::path &folder, int64_t markers)
{
    std::string line;
    for (int64_t i = 0; i < markers; ++i)
        line += i % 2 ? "[ROL]; " : "[NUMEP] ";
    const auto file = folder / "Model.rtf";
    std::ofstream(file, std::ios::binary) << "{\\rtf1\\ansi\\ansicpg1250{\\fonttbl{\\f0\\fcharset238 Arial;}}\r\n"
                                          << "\\pard\\plain " << line << "\\par\r\n}\r\n";
    return file;
}

// The process's peak resident memory so far, in MiB (sizes run in ascending order, so
// each figure is the peak up to that size).
double peakMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Fills the template of state.range(0) placeholders over and over, the way `fill` does, with
// the two values set; the template's bytes and the peak memory are reported.
template <typename Fill>
void measureFilling(benchmark::State &state, Fill fill)
{
    kadrela::testing::TempDir dir;
    const auto model = writeTemplate(dir.path(), state.range(0));
    for (auto _ : state) {
        kadrela::documents::RtfReplace rtf;
        rtf.source = model;
        rtf.destination = dir / "Out.rtf";
        fill(rtf);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(model)));
    state.counters["peak_MiB"] = peakMiB();
}

void setValues(kadrela::documents::RtfReplace &rtf)
{
    rtf.addPair("[NUMEP]", "POPESCU ION");
    rtf.addPair("[ROL]", "12/3");
}

void BM_FillBody(benchmark::State &state)
{
    measureFilling(state, [](kadrela::documents::RtfReplace &rtf) {
        rtf.beginDocument();
        setValues(rtf);
        rtf.appendBody(1);
        rtf.endDocument();
    });
}
BENCHMARK(BM_FillBody)->RangeMultiplier(4)->Range(1000, 256000)->Unit(benchmark::kMillisecond);

void BM_FillWhole(benchmark::State &state)
{
    measureFilling(state, [](kadrela::documents::RtfReplace &rtf) {
        setValues(rtf);
        rtf.fillWholeTemplate("\\pard");
    });
}
BENCHMARK(BM_FillWhole)->RangeMultiplier(4)->Range(1000, 256000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
