// Document comparison: word diffs of 100,000-word documents, the report, and
// visual regions of a page-sized raster pair.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "compare/compare.hpp"
#include "compare/report.hpp"
#include "compare/visual_regions.hpp"

namespace {

using namespace quillery::compare;

constexpr std::size_t kWords = 100'000;

// A text of mostly distinct words with a small vocabulary of repeated ones,
// laid out 12 words a line and 50 lines a page.
std::vector<Word> document(std::size_t count, std::mt19937& rng) {
    std::vector<Word> words;
    words.reserve(count);
    std::uniform_int_distribution<int> common(0, 3);
    const char* const repeated[] = {"the", "of", "and", "a"};
    for (std::size_t i = 0; i < count; ++i) {
        const double x = 50.0 + 40.0 * static_cast<double>(i % 12);
        const double y = 50.0 + 14.0 * static_cast<double>((i / 12) % 50);
        std::string text = i % 3 == 0 ? repeated[common(rng)] : "w" + std::to_string(i);
        words.push_back(Word{std::move(text), i / 600, {x, y, x + 30, y + 10}});
    }
    return words;
}

// Edits one word in a hundred: replacements, deletions and insertions spread
// over the whole document, so the middle spans it and is split at anchors.
std::vector<Word> edited(const std::vector<Word>& old_words, std::mt19937& rng) {
    std::vector<Word> out;
    out.reserve(old_words.size() + old_words.size() / 100);
    std::uniform_int_distribution<int> pick(0, 299);
    for (std::size_t i = 0; i < old_words.size(); ++i) {
        const int p = pick(rng);
        if (p == 0) continue; // deleted
        if (p == 1) {
            out.push_back(old_words[i]);
            out.back().text += "-changed";
            continue;
        }
        if (p == 2)
            out.push_back(
                Word{"inserted" + std::to_string(i), old_words[i].page, old_words[i].rect});
        out.push_back(old_words[i]);
    }
    return out;
}

void BM_CompareScatteredEdits(benchmark::State& state) {
    std::mt19937 rng(1);
    const auto old_words = document(kWords, rng);
    const auto new_words = edited(old_words, rng);
    std::size_t changes = 0;
    for (auto _ : state) {
        auto result = compare(old_words, new_words);
        changes = result.changes.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["changes"] = static_cast<double>(changes);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kWords));
}
BENCHMARK(BM_CompareScatteredEdits)->Unit(benchmark::kMillisecond);

void BM_CompareIdentical(benchmark::State& state) {
    std::mt19937 rng(2);
    const auto words = document(kWords, rng);
    for (auto _ : state) benchmark::DoNotOptimize(compare(words, words));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kWords));
}
BENCHMARK(BM_CompareIdentical)->Unit(benchmark::kMillisecond);

// Two unrelated documents: no word is unique to both, so the middle is
// replaced as a whole after the anchor search.
void BM_CompareUnrelated(benchmark::State& state) {
    std::mt19937 rng(3);
    auto old_words = document(kWords, rng);
    auto new_words = old_words;
    for (auto& w : new_words) w.text += "'";
    for (auto _ : state) benchmark::DoNotOptimize(compare(old_words, new_words));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kWords));
}
BENCHMARK(BM_CompareUnrelated)->Unit(benchmark::kMillisecond);

// The worst case of the greedy search: 1,500 words against 1,500 other words
// (3,000 passes, the largest trace).
void BM_DiffLargestSearchedMiddle(benchmark::State& state) {
    std::vector<std::uint64_t> a, b;
    for (std::uint64_t i = 0; i < kMaxSearchedMiddle / 2; ++i) {
        a.push_back(i);
        b.push_back(i + 1'000'000);
    }
    std::vector<Op> ops;
    for (auto _ : state) {
        ops.clear();
        diff(a, b, ops, 0);
        benchmark::DoNotOptimize(ops.data());
    }
}
BENCHMARK(BM_DiffLargestSearchedMiddle)->Unit(benchmark::kMillisecond);

void BM_Report(benchmark::State& state) {
    std::mt19937 rng(4);
    const auto old_words = document(kWords, rng);
    const auto result = compare(old_words, edited(old_words, rng));
    for (auto _ : state) benchmark::DoNotOptimize(report(result, "old.pdf", "new.pdf"));
}
BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond);

// A Letter page at 2x (1224 x 1584) with a few changed areas.
void BM_VisualRegions(benchmark::State& state) {
    const std::uint32_t w = 1224, h = 1584;
    std::vector<std::uint8_t> a(std::size_t(w) * h * 4, 255), b = a;
    for (std::uint32_t y = 300; y < 340; ++y)
        for (std::uint32_t x = 100; x < 900; ++x) b[(std::size_t(y) * w + x) * 4] = 0;
    for (std::uint32_t y = 1000; y < 1010; ++y)
        for (std::uint32_t x = 50; x < 60; ++x) b[(std::size_t(y) * w + x) * 4 + 1] = 0;
    for (auto _ : state) benchmark::DoNotOptimize(visual_regions({a, w, h}, {b, w, h}, 24));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * w * h);
}
BENCHMARK(BM_VisualRegions)->Unit(benchmark::kMillisecond);

} // namespace
