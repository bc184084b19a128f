// Linearized writer figures: writing a many-page file for fast web view,
// and the check a save runs on the written bytes.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <map>

#include "bench_documents.hpp"
#include "cos/document.hpp"
#include "cos/vo_linearization_check.hpp"
#include "cos/vo_linearized_writer.hpp"
#include "cos/writer_full.hpp"

namespace {

using namespace quillery;

using bench::many_pages;

void BM_Linearize(benchmark::State& state) {
    const auto& bytes = many_pages(static_cast<std::uint32_t>(state.range(0)));
    const cos::Document doc = *cos::Document::open(bytes);
    cos::WriteOptions options;
    options.id_seed = 1;
    for (auto _ : state) {
        auto out = cos::write_linearized(doc, options);
        if (!out) state.SkipWithError(out.error().text().c_str());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}
BENCHMARK(BM_Linearize)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_CheckLinearized(benchmark::State& state) {
    const auto& bytes = many_pages(static_cast<std::uint32_t>(state.range(0)));
    const cos::Document doc = *cos::Document::open(bytes);
    cos::WriteOptions options;
    options.id_seed = 1;
    const auto out = cos::write_linearized(doc, options);
    if (!out) {
        state.SkipWithError(out.error().text().c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(cos::check_linearization(*out));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out->size()));
}
BENCHMARK(BM_CheckLinearized)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
