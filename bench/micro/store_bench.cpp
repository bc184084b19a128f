// Object store figures: opening through a cross-reference stream, loading
// from the shared cache and from object streams, and repairing.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "cos/document_fixtures.hpp"

namespace {

using namespace quillery;

// A file of `n` small objects, half of them packed in one object stream,
// indexed by a cross-reference stream.
std::string packed_file(std::uint32_t n) {
    cos::fixtures::XrefStreamFile f;
    f.plain[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    f.plain[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
    for (std::uint32_t k = 3; k < n; ++k) {
        if (k % 2)
            f.plain[k] = fmt::format("<< /K {} /A [1 2 3] >>", k);
        else
            f.packed[k] = fmt::format("({})", k);
    }
    f.objstm_num = n;
    f.xref_num = n + 1;
    f.trailer = "/Root 1 0 R";
    return f.build();
}

void BM_OpenXrefStream(benchmark::State& state) {
    const auto bytes =
        cos::fixtures::share(packed_file(static_cast<std::uint32_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(cos::Document::open(bytes));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenXrefStream)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_WalkEveryObject(benchmark::State& state) {
    const auto doc = *cos::Document::open(
        cos::fixtures::share(packed_file(static_cast<std::uint32_t>(state.range(0)))));
    for (auto _ : state) {
        auto scan = doc.scan_objects();
        while (auto item = scan.next()) benchmark::DoNotOptimize(item);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WalkEveryObject)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CachedGet(benchmark::State& state) {
    const auto doc = *cos::Document::open(cos::fixtures::share(packed_file(100)));
    (void)doc.get(5);
    for (auto _ : state) benchmark::DoNotOptimize(doc.get(5));
}
BENCHMARK(BM_CachedGet)->Threads(1)->Threads(8);

// A damaged file (no startxref) of `n` objects: a rebuild from the object
// headers, then every object loaded, each entry pointing a byte off so that
// every load ends in the file search.
void BM_RebuildAndSearch(benchmark::State& state) {
    std::string s = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                    "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n";
    for (std::int64_t k = 3; k < state.range(0); ++k)
        s += fmt::format("{} 0 obj [{} 0 R ({})] endobj\n", k, k + 1, k);
    const auto bytes = cos::fixtures::share(s);
    for (auto _ : state) {
        auto doc = cos::Document::open(bytes);
        for (std::uint32_t n = 3; n < state.range(0); ++n)
            benchmark::DoNotOptimize(doc->scan_for(n));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RebuildAndSearch)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
