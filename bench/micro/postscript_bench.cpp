// The PostScript export's throughput: a multi-page document of text,
// vector paths and an image written as PostScript (bytes of PostScript per
// second), and the fixed-point number formatting that dominates its lines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "render/postscript.hpp"
#include "render/postscript_device.hpp"

namespace {

using namespace quillery;

std::string page_content(std::uint32_t seed) {
    std::string s;
    std::uint32_t x = seed;
    const auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return (x >> 8) % 500;
    };
    s += "BT /F1 10 Tf 40 750 Td 12 TL\n";
    for (int line = 0; line < 50; ++line)
        s +=
            "(The quick brown fox jumps over the lazy dog, line " + std::to_string(line) + ") ' \n";
    s += "ET\n0.2 0.4 0.6 RG 1.5 w [4 2] 0 d\n";
    for (int i = 0; i < 100; ++i)
        s += std::to_string(next() + 50) + " " + std::to_string(next() + 50) + " m " +
             std::to_string(next() + 50) + " " + std::to_string(next() + 50) + " " +
             std::to_string(next() + 50) + " " + std::to_string(next() + 50) + " " +
             std::to_string(next() + 50) + " " + std::to_string(next() + 50) + " c S\n";
    s += "q 200 0 0 150 300 50 cm /Im Do Q\n";
    return s;
}

// A PDF file from numbered object bodies (streams written out whole), with
// its cross-reference table.
std::string build_pdf(const std::vector<std::pair<int, std::string>>& objects) {
    std::string pdf = "%PDF-1.7\n";
    int highest = 0;
    std::vector<std::pair<int, std::size_t>> offsets;
    for (const auto& [num, body] : objects) {
        offsets.emplace_back(num, pdf.size());
        pdf += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
        highest = std::max(highest, num);
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(highest + 1) + "\n";
    for (int n = 0; n <= highest; ++n) {
        std::size_t at = 0;
        bool found = false;
        for (const auto& [num, off] : offsets)
            if (num == n) at = off, found = true;
        char line[24];
        std::snprintf(line, sizeof line, "%010zu %05d %c \n", at, n == 0 ? 65535 : 0,
                      found ? 'n' : 'f');
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(highest + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

std::string stream(const std::string& entries, const std::string& data) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

constexpr int bench_pages = 20;

const base::SharedBuffer& document() {
    static const base::SharedBuffer bytes = [] {
        std::vector<std::pair<int, std::string>> objects;
        objects.emplace_back(1, "<< /Type /Catalog /Pages 2 0 R >>");
        std::string kids;
        for (int i = 0; i < bench_pages; ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
        objects.emplace_back(2, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                    std::to_string(bench_pages) + " >>");
        objects.emplace_back(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        std::string pixels;
        for (int i = 0; i < 64 * 48 * 3; ++i) pixels += static_cast<char>(i * 7);
        objects.emplace_back(4, stream("/Subtype /Image /Width 64 /Height 48 /ColorSpace "
                                       "/DeviceRGB /BitsPerComponent 8",
                                       pixels));
        for (int i = 0; i < bench_pages; ++i) {
            const int num = 10 + 2 * i;
            objects.emplace_back(num, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                                      "/Resources << /Font << /F1 3 0 R >> /XObject << /Im 4 0 R "
                                      ">> >> /Contents " +
                                          std::to_string(num + 1) + " 0 R >>");
            objects.emplace_back(num + 1,
                                 stream("", page_content(static_cast<std::uint32_t>(i + 1))));
        }
        const std::string built = build_pdf(objects);
        return base::share(base::ByteVector(built.begin(), built.end()));
    }();
    return bytes;
}

void BM_ExportDocument(benchmark::State& state) {
    std::vector<std::uint64_t> pages;
    for (std::uint64_t i = 0; i < bench_pages; ++i) pages.push_back(i);
    const interpreter::InterpreterSettings settings;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto out = render::export_postscript(document(), std::nullopt, settings, pages, false, {});
        if (!out) {
            state.SkipWithError(out.error().text().c_str());
            return;
        }
        bytes = out->size();
        benchmark::DoNotOptimize(out->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["pages/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * pages.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExportDocument)->Unit(benchmark::kMillisecond);

void BM_FixedCoordinates(benchmark::State& state) {
    std::string out;
    double v = 0.1;
    for (auto _ : state) {
        out.clear();
        for (int i = 0; i < 1000; ++i) {
            render::append_fixed(out, v, render::ps_coordinate_digits);
            v += 1.37;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FixedCoordinates);

} // namespace
