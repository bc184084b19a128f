// Linearized writer figures: writing a many-page file for fast web view,
// and the check a save runs on the written bytes.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <map>

#include "cos/document.hpp"
#include "cos/vo_linearization_check.hpp"
#include "cos/vo_linearized_writer.hpp"
#include "cos/writer_full.hpp"

namespace {

using namespace quillery;

// The bytes of a document of `pages` pages, each with its own content
// stream, all sharing one font, written by the full rewrite.
const base::SharedBuffer& many_pages(std::uint32_t pages) {
    static std::map<std::uint32_t, base::SharedBuffer> made;
    auto& slot = made[pages];
    if (slot) return slot;
    cos::Document doc = cos::Document::new_empty();
    const cos::ObjRef font = doc.add(cos::Dict{{"Type", cos::Object::name("Font")},
                                               {"Subtype", cos::Object::name("Type1")},
                                               {"BaseFont", cos::Object::name("Helvetica")}});
    cos::Array kids;
    const cos::ObjRef pages_ref{1, 0};
    for (std::uint32_t i = 0; i < pages; ++i) {
        std::string content;
        for (int line = 0; line < 30; ++line)
            content += fmt::format("BT /F1 12 Tf 72 {} Td (Page {} line {}) Tj ET\n",
                                   720 - line * 20, i + 1, line);
        const cos::ObjRef c =
            doc.add(cos::Object(cos::Stream::flate(cos::Dict{}, base::as_span(content))));
        const cos::Dict resources{{"Font", cos::Object(cos::Dict{{"F1", cos::Object(font)}})}};
        kids.push_back(cos::Object(doc.add(cos::Dict{{"Type", cos::Object::name("Page")},
                                                     {"Parent", cos::Object(pages_ref)},
                                                     {"Contents", cos::Object(c)},
                                                     {"Resources", cos::Object(resources)}})));
    }
    doc.set(1, 0,
            cos::Dict{{"Type", cos::Object::name("Pages")},
                      {"Kids", cos::Object(std::move(kids))},
                      {"Count", cos::Object(pages)},
                      {"MediaBox", cos::Object(cos::Array{cos::Object(0), cos::Object(0),
                                                          cos::Object(612), cos::Object(792)})}});
    cos::WriteOptions options;
    options.id_seed = 1;
    options.object_streams = false;
    slot = base::share(std::move(*cos::write_full_with_flate_level(doc, options, 6)));
    return slot;
}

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
