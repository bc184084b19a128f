#include <benchmark/benchmark.h>

#include "filters/filters.hpp"

#include <cstdint>
#include <vector>

namespace {

using namespace quillery::filters;

// Content-stream-like text with some variation: compresses about 4:1.
ByteVector content(std::size_t n) {
    ByteVector v;
    v.reserve(n);
    std::uint32_t s = 1;
    while (v.size() < n) {
        s = s * 1103515245 + 12345;
        const std::string line = "BT /F1 " + std::to_string(8 + (s >> 28)) + " Tf " +
                                 std::to_string((s >> 8) % 612) + " " +
                                 std::to_string((s >> 16) % 792) + " Td (word " +
                                 std::to_string(s % 1000) + ") Tj ET\n";
        v.insert(v.end(), line.begin(), line.end());
    }
    v.resize(n);
    return v;
}

void decode_bench(benchmark::State& state, Filter::Kind kind) {
    const ByteVector plain = content(static_cast<std::size_t>(state.range(0)));
    const ByteVector encoded = *encode(Filter(kind), {}, plain);
    const Chain chain{{Filter(kind), Params{}}};
    for (auto _ : state) {
        auto out = decode(chain, encoded, plain.size());
        benchmark::DoNotOptimize(out);
    }
    // Throughput in decoded bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_Inflate(benchmark::State& state) {
    decode_bench(state, Filter::Kind::FlateDecode);
}
void BM_LzwDecode(benchmark::State& state) {
    decode_bench(state, Filter::Kind::LZWDecode);
}
void BM_Ascii85Decode(benchmark::State& state) {
    decode_bench(state, Filter::Kind::ASCII85Decode);
}
void BM_PngUpDecode(benchmark::State& state) {
    const ByteVector plain = content(static_cast<std::size_t>(state.range(0)));
    Params p;
    p.predictor = 12;
    p.columns = 1000;
    const ByteVector encoded = *encode(Filter(Filter::Kind::FlateDecode), p, plain);
    const Chain chain{{Filter(Filter::Kind::FlateDecode), p}};
    for (auto _ : state) benchmark::DoNotOptimize(decode(chain, encoded, 2 * plain.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
void BM_LzwEncode(benchmark::State& state) {
    const ByteVector plain = content(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(encode(Filter(Filter::Kind::LZWDecode), {}, plain));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_Inflate)->Arg(64 << 10)->Arg(8 << 20);
BENCHMARK(BM_LzwDecode)->Arg(64 << 10)->Arg(8 << 20);
BENCHMARK(BM_Ascii85Decode)->Arg(64 << 10)->Arg(8 << 20);
BENCHMARK(BM_PngUpDecode)->Arg(8 << 20);
BENCHMARK(BM_LzwEncode)->Arg(8 << 20);

} // namespace
