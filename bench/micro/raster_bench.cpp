// The page interpreter's throughput: operators per second of a large,
// typical page content stream, through the typed operator reader alone and
// through the whole interpreter into a device that does nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "cos/document.hpp"
#include "graphics/operators.hpp"
#include "interpreter/interpret.hpp"

namespace {

using namespace quillery;

// About `target` bytes of content in the style PDF producers write (text
// without Tf, so that the standard font serves).
std::string page_content(std::size_t target) {
    std::string s;
    std::uint32_t x = 7;
    const auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return (x >> 8) % 10000;
    };
    std::size_t block = 0;
    while (s.size() < target) {
        s += "q 0.1 0 0 0.1 0 0 cm\n0 g\nBT\n1 0 0 1 ";
        s += std::to_string(next()) + " " + std::to_string(next()) + " Tm\n";
        s += "[(Hello, )-250.3(content )17(streams)] TJ\n(Second line) Tj\nET\n";
        s += "0.199951 0.399902 0.599609 RG 20 w\n";
        for (int i = 0; i < 6; ++i) {
            s += std::to_string(next()) + "." + std::to_string(next() % 100) + " " +
                 std::to_string(next()) + " " + (i == 0 ? "m\n" : "l\n");
        }
        s += "2723.86 6500 2500 6276.14 2500 6000 c\nh S\n[3 2] 0 d\n";
        s += "10 10 200 300 re f\n/P <</MCID " + std::to_string(block) + ">> BDC EMC\nQ\n";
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

std::size_t count_operators(const std::string& s) {
    graphics::OperatorReader reader(base::as_span(s), true);
    graphics::Operator op;
    std::size_t n = 0;
    while (reader.next(op)) ++n;
    return n;
}

void BM_TypedOperatorReader(benchmark::State& state) {
    const std::string& s = large_content();
    std::size_t ops = 0;
    for (auto _ : state) {
        ops = count_operators(s);
        benchmark::DoNotOptimize(ops);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ops));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_TypedOperatorReader)->Unit(benchmark::kMillisecond);

void BM_InterpretIntoNullDevice(benchmark::State& state) {
    const std::string& s = large_content();
    const std::size_t ops = count_operators(s);
    const cos::Document doc = cos::Document::new_empty();
    const interpreter::InterpreterCache cache = interpreter::InterpreterCache::make();
    for (auto _ : state) {
        interpreter::Context context(doc, {}, {0, 0, 612, 792}, cache, {});
        interpreter::NullDevice device;
        interpreter::interpret(base::as_span(s), graphics::Resources(), context, device);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ops));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_InterpretIntoNullDevice)->Unit(benchmark::kMillisecond);

} // namespace
