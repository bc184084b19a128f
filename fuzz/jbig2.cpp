// JBIG2 decoding: bytes 0-1 give the length of the globals (big-endian),
// which follow; the rest is the page stream.
#include <algorithm>
#include <cstdint>

#include "codec_check.hpp"
#include "filters/image_codecs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillery::filters;
    if (size < 2) return 0;
    // Room for any picture the seeds hold; jbig2dec clears whole pages, so a
    // small limit keeps each run fast.
    constexpr std::uint64_t limit = 1u << 20;
    const std::size_t globals = std::min<std::size_t>((data[0] << 8) | data[1], size - 2);
    jbig2::Params params;
    params.globals = ByteSpan(data + 2, globals);
    const auto image =
        jbig2::decode(ByteSpan(data + 2 + globals, size - 2 - globals), params, limit);
    if (image) quillery::fuzz::check_image(*image, limit);
    return 0;
}
