#include <benchmark/benchmark.h>

#include "base/siphash.hpp"

#include <vector>

namespace {

void BM_SipHash13(benchmark::State& state) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0x5a);
    for (auto _ : state) benchmark::DoNotOptimize(quillery::base::siphash13_64(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SipHash13)->Arg(16)->Arg(4096)->Arg(1 << 20);

} // namespace
