// Font packs and script text: building the catalogues from 32 packs, laying
// out rows, drawing a page of 512 rows.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "fonts/document_fonts.hpp"
#include "fonts/installed.hpp"
#include "fonts/text_layout.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quillery::fonts;

const fs::path AMIRI = "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf";

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// 32 packs of one Amiri face each, under a fresh folder.
struct Packs {
    fs::path root;
    Packs() {
        root = fs::temp_directory_path() / fmt::format("quillery-packs-bench-{}", ::getpid());
        const std::string font = read(AMIRI);
        const auto bytes = quillery::base::ByteSpan(
            reinterpret_cast<const std::uint8_t*>(font.data()), font.size());
        const std::string sum = installed::sha256_hex(bytes);
        for (int i = 0; i < 32; ++i) {
            const fs::path pack = root / fmt::format("pack-{:02}", i);
            fs::create_directories(pack);
            std::ofstream(pack / "Amiri-Regular.ttf", std::ios::binary) << font;
            std::ofstream(pack / "OFL.txt")
                << "This Font Software is licensed under the SIL Open Font License, "
                   "Version 1.1.\n";
            std::ofstream(pack / "manifest.txt") << fmt::format(
                "Amiri | Regular | Amiri-Regular.ttf | Arab, Latn | OFL-1.1 | OFL.txt | {} | "
                "https://example.org/amiri\n",
                sum);
        }
    }
    ~Packs() { fs::remove_all(root); }
};

void BM_InstalledCatalogue32Packs(benchmark::State& state) {
    if (!fs::exists(AMIRI)) return state.SkipWithError("fonts-hosny-amiri is not installed");
    const Packs packs;
    for (auto _ : state) {
        installed::Catalog cat = installed::into_catalog(installed::inspect_directory(packs.root));
        std::vector<document_fonts::Source> sources;
        for (const DorixFont& f : cat.faces)
            sources.push_back({f.family, f.style + std::to_string(sources.size()), *f.data()});
        const auto documents = document_fonts::build(sources);
        if (cat.faces.size() != 32 || documents.faces.size() != 32)
            return state.SkipWithError("packs were refused");
        benchmark::DoNotOptimize(documents.faces.data());
    }
}
BENCHMARK(BM_InstalledCatalogue32Packs)->Unit(benchmark::kMillisecond);

const std::vector<std::string> ROWS = {
    "The quick brown fox jumps over the lazy dog 0123456789",
    "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 123",
    "\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u3092\u66F8\u304F",
    "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E0A\u0E32\u0E27\u0E42\u0E25\u0E01",
};

void BM_LayoutRow(benchmark::State& state) {
    const std::string& row = ROWS[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        auto t = script_text::Text::with_direction(row, "Helvetica", std::nullopt);
        if (!t) return state.SkipWithError(t.error().text().c_str());
        benchmark::DoNotOptimize(t->width);
    }
}
BENCHMARK(BM_LayoutRow)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_DrawPageOf512Rows(benchmark::State& state) {
    std::vector<script_text::Text> texts;
    for (std::size_t i = 0; i < 512; ++i) {
        auto t =
            script_text::Text::with_direction(ROWS[i % ROWS.size()], "Helvetica", std::nullopt);
        if (!t) return state.SkipWithError(t.error().text().c_str());
        texts.push_back(std::move(*t));
    }
    std::vector<script_text::Row> rows;
    for (std::size_t i = 0; i < texts.size(); ++i)
        rows.push_back({&texts[i], 36, 800.0 - static_cast<double>(i), 10});
    for (auto _ : state) {
        quillery::cos::Document doc = quillery::cos::Document::new_empty();
        quillery::cos::Dict fonts;
        quillery::base::ByteVector content;
        if (auto ok = script_text::Text::draw_rows(doc, fonts, content, rows); !ok)
            return state.SkipWithError(ok.error().text().c_str());
        benchmark::DoNotOptimize(content.data());
    }
}
BENCHMARK(BM_DrawPageOf512Rows)->Unit(benchmark::kMillisecond);

} // namespace
