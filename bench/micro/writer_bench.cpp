// PDF writer figures: the full rewrite of a many-page file with and without
// object streams, a one-edit incremental update, and the cross-reference
// stream of many rows.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "bench_documents.hpp"
#include "cos/document.hpp"
#include "cos/document_fixtures.hpp"
#include "cos/incremental.hpp"
#include "cos/writer_full.hpp"
#include "cos/xref_writer.hpp"

namespace {

using namespace quillery;

using bench::many_pages;

void BM_FullRewrite(benchmark::State& state) {
    const auto& bytes = many_pages(static_cast<std::uint32_t>(state.range(0)));
    const cos::Document doc = *cos::Document::open(bytes);
    cos::WriteOptions options;
    options.id_seed = 1;
    options.object_streams = state.range(1) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cos::write_full_with_flate_level(doc, options, 6));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes->size()));
}
BENCHMARK(BM_FullRewrite)
    ->ArgNames({"pages", "objstm"})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_IncrementalOneEdit(benchmark::State& state) {
    const auto& bytes = many_pages(static_cast<std::uint32_t>(state.range(0)));
    cos::Document doc = *cos::Document::open(bytes);
    const cos::ObjRef root = *doc.root();
    (void)doc.update_dict(root, [](cos::Dict& d) { d.set("QLEdited", cos::Object(true)); });
    cos::WriteOptions options;
    options.id_seed = 1;
    options.mod_date = "D:20240101000000Z";
    options.free_unlinked = true;
    for (auto _ : state) benchmark::DoNotOptimize(cos::write_incremental(doc, options));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes->size()));
}
BENCHMARK(BM_IncrementalOneEdit)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_XrefStreamRows(benchmark::State& state) {
    cos::Rows rows;
    for (std::uint32_t n = 1; n <= static_cast<std::uint32_t>(state.range(0)); ++n)
        rows[n] = n % 3 ? cos::Row::compressed(n / 100, n % 100) : cos::Row::in_use(0, n * 97ULL);
    for (auto _ : state) {
        base::ByteVector out;
        cos::Dict trailer;
        cos::write_xref_stream_at_level(out, 0, trailer, rows,
                                        static_cast<std::uint32_t>(state.range(0)) + 1, 6);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_XrefStreamRows)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
