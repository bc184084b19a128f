// Content-stream reading and writing throughput on a large, typical page
// content stream (text, paths, colours, graphics state, a few inline images).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "content/reader.hpp"

namespace {

using namespace quillery;

// About `target` bytes of content in the style PDF producers write.
std::string page_content(std::size_t target) {
    std::string s;
    std::uint32_t x = 7;
    const auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return (x >> 8) % 10000;
    };
    std::size_t block = 0;
    while (s.size() < target) {
        s += "q 0.1 0 0 0.1 0 0 cm\n0 g\nBT\n/R7 24 Tf\n1 0 0 1 ";
        s += std::to_string(next()) + " " + std::to_string(next()) + " Tm\n";
        s += "[(Hello, )-250.3(content )17(streams)] TJ\n(Second line with \\(parens\\)) '\nET\n";
        s += "0.199951 0.399902 0.599609 RG 20 w\n";
        for (int i = 0; i < 6; ++i) {
            s += std::to_string(next()) + "." + std::to_string(next() % 100) + " " +
                 std::to_string(next()) + " " + (i == 0 ? "m\n" : "l\n");
        }
        s += "2723.86 6500 2500 6276.14 2500 6000 c\nh S\n/GS0 gs [3 2] 0 d\n";
        s += "/P <</MCID " + std::to_string(block) + ">> BDC EMC\nQ\n";
        if (block % 16 == 0) {
            s += "q 640 0 0 640 1000 4000 cm\nBI\n/CS/G\n/W 8\n/H 8\n/BPC 8\nID ";
            for (int i = 0; i < 64; ++i) s += static_cast<char>(next() & 0xff);
            s += "\nEI Q\n";
        }
        ++block;
    }
    return s;
}

const std::string& large_content() {
    static const std::string content = page_content(8 << 20);
    return content;
}

void BM_ReadContent(benchmark::State& state) {
    const std::string& s = large_content();
    std::size_t ops = 0;
    for (auto _ : state) {
        const content::Parsed p = content::parse_with_limit(base::as_span(s), content::no_limit);
        ops = p.ops.size();
        benchmark::DoNotOptimize(p.ops.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
    state.counters["ops"] = static_cast<double>(ops);
}
BENCHMARK(BM_ReadContent)->Unit(benchmark::kMillisecond);

// The reader alone: operations taken one at a time and dropped, so the
// figure leaves out keeping every operation in memory.
void BM_IterateContent(benchmark::State& state) {
    const std::string& s = large_content();
    for (auto _ : state) {
        content::Ops ops(base::as_span(s));
        std::size_t n = 0;
        while (auto op = ops.next()) ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_IterateContent)->Unit(benchmark::kMillisecond);

void BM_WriteContent(benchmark::State& state) {
    const std::string& s = large_content();
    const content::Parsed p = content::parse_with_limit(base::as_span(s), content::no_limit);
    std::size_t written = 0;
    for (auto _ : state) {
        const base::ByteVector out = content::serialize_ops(p.ops);
        written = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}
BENCHMARK(BM_WriteContent)->Unit(benchmark::kMillisecond);

// Unfiltered inline images whose data is full of " EI " look-alikes: rule E
// takes the computed length without scanning.
void BM_InlineImages(benchmark::State& state) {
    std::string s;
    while (s.size() < (4u << 20)) {
        s += "q BI /W 64 /H 64 /CS /G /BPC 8 ID ";
        for (int i = 0; i < 64 * 64 / 4; ++i) s += " EI ";
        s += "\nEI Q\n";
    }
    for (auto _ : state) {
        const content::Parsed p = content::parse_with_limit(base::as_span(s), content::no_limit);
        benchmark::DoNotOptimize(p.ops.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_InlineImages)->Unit(benchmark::kMillisecond);

} // namespace
