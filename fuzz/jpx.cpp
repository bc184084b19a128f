// JPEG 2000 decoding: byte 0 holds the hints' flags (bit 0 indexed, bit 1
// SMaskInData, bit 2 a target size), byte 1 the target side in units of 4
// pixels; the rest is the JP2 file or codestream.
#include <cstdint>

#include "codec_check.hpp"
#include "filters/image_codecs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillery::filters;
    if (size < 2) return 0;
    // Room for any picture the seeds hold, small enough to run fast.
    constexpr std::uint64_t limit = 16u << 20;
    ImageHints hints;
    hints.indexed = (data[0] & 1) != 0;
    hints.smask_in_data = (data[0] & 2) != 0;
    if ((data[0] & 4) != 0) {
        hints.target_width = 4u * data[1];
        hints.target_height = 4u * data[1];
    }
    const auto image = jpx::decode(ByteSpan(data + 2, size - 2), hints, limit);
    if (image) quillery::fuzz::check_image(*image, limit);
    return 0;
}
