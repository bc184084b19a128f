// Figures of font subsetting, embedding and shaping.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "cos/document.hpp"
#include "fonts/embed.hpp"
#include "fonts/embedded_shaping.hpp"
#include "fonts/shaping.hpp"
#include "fonts/subset.hpp"
#include "fonts/utf.hpp"
#include "fonts/validate.hpp"

namespace {

using namespace quillery;
using namespace quillery::fonts;

const base::ByteVector& file(const std::string& path) {
    static std::map<std::string, base::ByteVector> cache;
    auto [it, added] = cache.try_emplace(path);
    if (added) {
        std::ifstream in(path, std::ios::binary);
        it->second.assign(std::istreambuf_iterator<char>(in), {});
    }
    return it->second;
}

const std::string GOTHIC = "/usr/share/fonts/truetype/bizud-gothic/BIZUDPGothic-Regular.ttf";
const std::string ARABIC = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";

const std::string ARABIC_TEXT =
    "السلام عليكم ورحمة الله وبركاته، هذا نص عربي قصير لقياس سرعة التشكيل والربط بين الحروف";
const std::string LATIN_TEXT =
    "The quick brown fox jumps over the lazy dog while the office staff files its reports.";

std::int64_t characters(std::string_view text) {
    std::int64_t n = 0;
    utf::for_each(text, [&](char32_t) { ++n; });
    return n;
}

// Glyphs 1..count of the face, kept with their IDs.
void BM_RetainGids_CjkFace(benchmark::State& state) {
    const auto& program = file(GOTHIC);
    std::set<std::uint16_t> glyphs;
    for (std::uint16_t g = 1; g <= state.range(0); ++g) glyphs.insert(g);
    for (auto _ : state) benchmark::DoNotOptimize(retain_gids(program, glyphs));
}
BENCHMARK(BM_RetainGids_CjkFace)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_GlyphCount_CjkFace(benchmark::State& state) {
    const auto& program = file(GOTHIC);
    for (auto _ : state) benchmark::DoNotOptimize(glyph_count(program));
}
BENCHMARK(BM_GlyphCount_CjkFace)->Unit(benchmark::kMicrosecond);

void BM_Validate_CjkFace(benchmark::State& state) {
    const auto& program = file(GOTHIC);
    for (auto _ : state) benchmark::DoNotOptimize(validate(program));
}
BENCHMARK(BM_Validate_CjkFace)->Unit(benchmark::kMicrosecond);

void BM_ShapeWith_Arabic(benchmark::State& state) {
    const ShapingFace& f = *face(ShapedScript::Arabic);
    for (auto _ : state)
        benchmark::DoNotOptimize(shape_with(f, ARABIC_TEXT, true, ShapedScript::Arabic));
    state.SetItemsProcessed(state.iterations() * characters(ARABIC_TEXT));
}
BENCHMARK(BM_ShapeWith_Arabic);

void BM_ShapeWith_Latin(benchmark::State& state) {
    const ShapingFace& f = *face(ShapedScript::Latin);
    for (auto _ : state)
        benchmark::DoNotOptimize(shape_with(f, LATIN_TEXT, false, ShapedScript::Latin));
    state.SetItemsProcessed(state.iterations() * characters(LATIN_TEXT));
}
BENCHMARK(BM_ShapeWith_Latin);

// Shaping with a document's program prepares the face on every call.
void BM_SourceShape_Arabic(benchmark::State& state) {
    const auto& program = file(ARABIC);
    for (auto _ : state) benchmark::DoNotOptimize(shape(program, ARABIC_TEXT));
    state.SetItemsProcessed(state.iterations() * characters(ARABIC_TEXT));
}
BENCHMARK(BM_SourceShape_Arabic);

void BM_BidiRuns_Mixed(benchmark::State& state) {
    const std::string text = LATIN_TEXT + " " + ARABIC_TEXT + " 2024";
    for (auto _ : state) benchmark::DoNotOptimize(bidi_runs(text));
    state.SetItemsProcessed(state.iterations() * characters(text));
}
BENCHMARK(BM_BidiRuns_Mixed);

// A 100-glyph subset embedded into a fresh document with one code per glyph.
void BM_EmbedMapping_Subset100(benchmark::State& state) {
    std::set<std::uint16_t> glyphs;
    std::vector<MappingEntry> entries;
    for (std::uint16_t g = 1; g <= 100; ++g) {
        glyphs.insert(g);
        entries.push_back({"x", g});
    }
    const auto subset = retain_gids(file(GOTHIC), glyphs).value();
    for (auto _ : state) {
        cos::Document doc = cos::Document::new_empty();
        cos::Dict fonts;
        benchmark::DoNotOptimize(embed_mapping(doc, fonts, subset, "BIZ UDPGothic", entries));
    }
}
BENCHMARK(BM_EmbedMapping_Subset100)->Unit(benchmark::kMillisecond);

// The same font again into the same resources: found and reused.
void BM_EmbedMapping_Reused(benchmark::State& state) {
    std::set<std::uint16_t> glyphs;
    std::vector<MappingEntry> entries;
    for (std::uint16_t g = 1; g <= 100; ++g) {
        glyphs.insert(g);
        entries.push_back({"x", g});
    }
    const auto subset = retain_gids(file(GOTHIC), glyphs).value();
    cos::Document doc = cos::Document::new_empty();
    cos::Dict fonts;
    (void)embed_mapping(doc, fonts, subset, "BIZ UDPGothic", entries);
    for (auto _ : state)
        benchmark::DoNotOptimize(embed_mapping(doc, fonts, subset, "BIZ UDPGothic", entries));
}
BENCHMARK(BM_EmbedMapping_Reused)->Unit(benchmark::kMicrosecond);

} // namespace
