// Throughput of the object lexer and parser: object syntax as files hold it,
// content-stream syntax as page descriptions hold it, and indirect objects
// with stream data.
#include <benchmark/benchmark.h>

#include "cos/parser.hpp"

#include <string>

namespace {

using namespace quillery::cos;

constexpr std::size_t target_size = 8 << 20;

// Dictionaries, arrays, names, numbers, strings and references, the mix of a
// file's object bodies.
const std::string& object_syntax() {
    static const std::string text = [] {
        std::string s;
        for (int i = 0; s.size() < target_size; ++i) {
            s += "<< /Type /Annot /Subtype /Link /Rect [ 72.5 " + std::to_string(i % 700) +
                 " 180.25 712 ] /Border [0 0 1] /P " + std::to_string(i) + " 0 R";
            s += " /A << /S /URI /URI (https://example.org/page\\(" + std::to_string(i) +
                 "\\)) >> /NM <FEFF00410042> /F 4 /Kids [ " + std::to_string(i + 1) + " 0 R " +
                 std::to_string(i + 2) + " 0 R ] /Open false /C [ 0.5 0.25 1 ] >>\n";
        }
        return s;
    }();
    return text;
}

// Operands and operators of a text-and-graphics page.
const std::string& content_syntax() {
    static const std::string text = [] {
        std::string s;
        for (int i = 0; s.size() < target_size; ++i) {
            s += "q 1 0 0 1 " + std::to_string(i % 600) + " 36.5 cm 0.2 0.4 0.6 rg\n";
            s += "BT /F1 11.5 Tf 72 " + std::to_string(700 - i % 650) +
                 " Td (The quick brown fox jumps) Tj [(ov) -20 (er) 15.5 (the lazy dog)] TJ ET\n";
            s += "10 20 m 30.5 40 l 50 60 70 80 90 100 c h S /GS0 gs Q\n";
        }
        return s;
    }();
    return text;
}

// Indirect objects whose streams have direct lengths, as a clean file has.
const std::string& indirect_objects() {
    static const std::string text = [] {
        std::string s;
        const std::string data(400, 'x');
        for (int i = 1; s.size() < target_size; ++i) {
            s += std::to_string(i) + " 0 obj\n<< /Length " + std::to_string(data.size()) +
                 " /Filter /FlateDecode >>\nstream\n" + data + "\nendstream\nendobj\n";
        }
        return s;
    }();
    return text;
}

void BM_ObjectSyntax(benchmark::State& state) {
    const std::string& text = object_syntax();
    const ByteSpan bytes = quillery::base::as_span(text);
    for (auto _ : state) {
        Lexer lex(bytes);
        std::size_t objects = 0;
        while (true) {
            lex.skip_white();
            if (lex.at_end()) break;
            lex.set_object_count(0);
            auto o = lex.object();
            if (!o) state.SkipWithError("parse failed");
            benchmark::DoNotOptimize(o);
            ++objects;
        }
        benchmark::DoNotOptimize(objects);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ObjectSyntax)->Unit(benchmark::kMillisecond);

// Operands through the object parser, operators as tokens: the way a content
// reader drives the lexer.
void BM_ContentSyntax(benchmark::State& state) {
    const std::string& text = content_syntax();
    const ByteSpan bytes = quillery::base::as_span(text);
    for (auto _ : state) {
        Lexer lex(bytes);
        std::size_t operators = 0;
        while (true) {
            lex.skip_white();
            if (lex.at_end()) break;
            const std::uint8_t b = bytes[lex.position()];
            const bool operand = b == '(' || b == '+' || b == '-' || b == '.' || b == '/' ||
                                 b == '<' || b == '[' || (b >= '0' && b <= '9');
            if (operand) {
                lex.set_object_count(0);
                auto o = lex.object();
                if (!o) state.SkipWithError("parse failed");
                benchmark::DoNotOptimize(o);
            } else {
                benchmark::DoNotOptimize(lex.token());
                ++operators;
            }
        }
        benchmark::DoNotOptimize(operators);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ContentSyntax)->Unit(benchmark::kMillisecond);

// Every object of the buffer through parse_indirect_in with a shared buffer,
// so stream data are windows into it.
void BM_IndirectObjects(benchmark::State& state) {
    const std::string& text = indirect_objects();
    const SharedBuffer shared = quillery::base::share(quillery::base::to_vector(text));
    const LengthResolver none = [](std::uint32_t, std::uint16_t) {
        return std::optional<std::uint64_t>();
    };
    for (auto _ : state) {
        EndstreamTable table;
        std::size_t at = 0;
        while (at < text.size()) {
            auto r = parse_indirect_in(*shared, &shared, at, none, &table);
            if (!r) {
                state.SkipWithError("parse failed");
                break;
            }
            benchmark::DoNotOptimize(r);
            const std::size_t next = text.find("endobj\n", at);
            if (next == std::string::npos) break;
            at = next + 7;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IndirectObjects)->Unit(benchmark::kMillisecond);

} // namespace
