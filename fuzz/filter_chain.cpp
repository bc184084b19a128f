// A filter chain read from the first bytes of the input decodes the rest:
//   byte 0: bits 0-3 the number of filters (10 and up mean 9), bit 4 strict,
//           bit 5 counted;
//   bytes 1-2: the limit in units of 64 bytes (big-endian);
//   4 bytes per filter: kind (low bits, modulo 11; bit 7 EarlyChange),
//           predictor, colours and bits per component, columns.
// The rest is the data. Checks that outputs keep to the limit, and that the
// first filter's encoder round-trips the data.
#include <cstdint>
#include <cstdlib>

#include "filters/filters.hpp"

namespace {

using namespace quillery::filters;

std::pair<Filter, Params> read_filter(const std::uint8_t* b) {
    static constexpr std::int64_t predictors[] = {1, 1, 2, 10, 11, 12, 13, 15};
    static constexpr std::int64_t depths[] = {1, 2, 4, 8, 16, 3, 8, 8};
    Params p;
    p.early_change = b[0] >> 7;
    p.predictor = b[1] < 200 ? predictors[b[1] % 8] : b[1] - 200;
    p.colors = b[2] & 7;
    p.bits_per_component = depths[b[2] >> 5];
    p.columns = b[3];
    return {Filter(static_cast<Filter::Kind>((b[0] & 0x7F) % 11)), p};
}

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::size_t count = std::min<std::size_t>(data[0] & 0x0F, 9);
    const bool strict = (data[0] & 0x10) != 0;
    const bool counted = (data[0] & 0x20) != 0;
    const std::uint64_t limit = ((std::uint64_t{data[1]} << 8) | data[2]) * 64;
    std::size_t pos = 3;
    Chain chain;
    for (std::size_t i = 0; i < count && pos + 4 <= size; ++i, pos += 4) {
        chain.push_back(read_filter(data + pos));
    }
    const ByteSpan rest(data + pos, size - pos);

    const DecodeOutcome o = run(chain, rest, limit, strict, counted);
    if (o.outcome && !chain.empty()) {
        check(o.outcome->bytes.size() <= limit);
        if (counted) check(o.produced <= limit);
        if (strict) check(!o.outcome->salvaged);
    }

    if (!chain.empty()) {
        const auto& [filter, params] = chain.front();
        const auto encoded = encode(filter, params, rest);
        if (encoded) {
            const auto decoded = decode({chain.front()}, *encoded, 2 * rest.size() + 16);
            check(decoded && *decoded == ByteVector(rest.begin(), rest.end()));
        }
    }
    return 0;
}
