// The predictor stage with parameters from the first 4 input bytes:
// predictor, colours, bits per component (by index) and columns (two bytes).
// Decoding never grows the data; encoding then decoding gives the data back.
#include <cstdint>
#include <cstdlib>

#include "filters/predictor.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillery::filters;
    if (size < 5) return 0;
    static constexpr std::int64_t depths[] = {1, 2, 4, 8, 16, 3, 0, 32};
    Params p;
    p.predictor = data[0] < 240 ? (data[0] % 8 == 0 ? 2 : 9 + data[0] % 8) : data[0] - 240;
    p.colors = data[1] < 250 ? data[1] % 6 : 250 + data[1];
    p.bits_per_component = depths[data[2] % 8];
    p.columns = (std::int64_t{data[3]} << 8 | data[4]) - 8;
    if (data[2] >= 0xF0) p.columns = INT64_MAX - data[4];
    const ByteVector bytes(data + 5, data + size);

    const auto decoded = predictor::decode(p, bytes, "FlateDecode");
    if (decoded)
        check(decoded->size() <= bytes.size());
    else
        check(decoded.error().partial.size() <= bytes.size());

    const auto encoded = predictor::encode(p, bytes);
    if (encoded) {
        const auto back = predictor::decode(p, *encoded, "FlateDecode");
        check(back && *back == bytes);
    }
    return 0;
}
