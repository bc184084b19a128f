#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>

#include "fonts/cmap.hpp"
#include "fonts/std14.hpp"

namespace {

using namespace quillery::fonts;

// A ToUnicode map of `entries` single-code entries (bfchar), codes 0 up.
std::string bfchar_map(std::uint32_t entries) {
    std::string text = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    text.reserve(std::size_t{entries} * 22 + 200);
    for (std::uint32_t first = 0; first < entries; first += 100) {
        const std::uint32_t n = std::min<std::uint32_t>(100, entries - first);
        text += fmt::format("{} beginbfchar\n", n);
        for (std::uint32_t code = first; code < first + n; ++code)
            text += fmt::format("<{:08X}> <{:04X}>\n", code, 0x4E00 + (code & 0x3FFF));
        text += "endbfchar\n";
    }
    return text;
}

// A ToUnicode map of `entries` two-code ranges (bfrange).
std::string bfrange_map(std::uint32_t entries) {
    std::string text;
    for (std::uint32_t first = 0; first < entries; first += 100) {
        const std::uint32_t n = std::min<std::uint32_t>(100, entries - first);
        text += fmt::format("{} beginbfrange\n", n);
        for (std::uint32_t i = first; i < first + n; ++i)
            text += fmt::format("<{:04X}> <{:04X}> <{:04X}>\n", 2 * i, 2 * i + 1,
                                0x4E00 + (i & 0x3FFF));
        text += "endbfrange\n";
    }
    return text;
}

// Looks codes up in order (as text extraction meets them, mostly) or spread
// over the whole map (every lookup a cache miss).
void lookups(benchmark::State& state, const std::string& text, std::uint32_t codes) {
    Unicode map;
    parse_to_unicode(quillery::base::as_span(text), map);
    const std::uint32_t stride = state.range(0) == 0 ? 1 : 40503; // odd: visits every code
    std::uint32_t code = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.text(code));
        code = (code + stride) & (codes - 1);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_ToUnicodeLookup_64kSingleCodes(benchmark::State& state) {
    static const std::string text = bfchar_map(65536);
    lookups(state, text, 65536);
}
BENCHMARK(BM_ToUnicodeLookup_64kSingleCodes)->ArgName("spread")->Arg(0)->Arg(1);

void BM_ToUnicodeLookup_64kCodesInRanges(benchmark::State& state) {
    static const std::string text = bfrange_map(32768);
    lookups(state, text, 65536);
}
BENCHMARK(BM_ToUnicodeLookup_64kCodesInRanges)->ArgName("spread")->Arg(0)->Arg(1);

void BM_ParseToUnicode_1MEntries(benchmark::State& state) {
    static const std::string text = bfchar_map(TO_UNICODE_BUDGET);
    for (auto _ : state) {
        Unicode map;
        parse_to_unicode(quillery::base::as_span(text), map);
        benchmark::DoNotOptimize(map.explicit_entries.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["entries"] = TO_UNICODE_BUDGET;
}
BENCHMARK(BM_ParseToUnicode_1MEntries)->Unit(benchmark::kMillisecond);

void BM_HelveticaWidth(benchmark::State& state) {
    const std::string text = "The quick brown fox jumps over the lazy dog. \xE2\x82\xAC 1,234.56";
    for (auto _ : state) benchmark::DoNotOptimize(helvetica_width(text, 12));
}
BENCHMARK(BM_HelveticaWidth);

} // namespace
