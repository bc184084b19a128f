// JPEG decoding: the first byte picks the ColorTransform parameter (absent,
// 0 or 1), the rest is the JPEG data.
#include <cstdint>

#include "codec_check.hpp"
#include "filters/image_codecs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillery::filters;
    if (size < 1) return 0;
    // Room for any picture the seeds hold, small enough to run fast.
    constexpr std::uint64_t limit = 16u << 20;
    dct::Params params;
    if (data[0] % 3 != 0) params.color_transform = data[0] % 3 - 1;
    const auto image = dct::decode(ByteSpan(data + 1, size - 1), params, limit);
    if (image) quillery::fuzz::check_image(*image, limit);
    return 0;
}
