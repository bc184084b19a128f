// The checks every image codec fuzz target makes on a decoded picture.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "filters/image_codecs.hpp"

namespace quillery::fuzz {

inline void check(bool ok) {
    if (!ok) std::abort();
}

// The picture keeps to the layout it reports and to the caller's limit.
inline void check_image(const filters::DecodedImage& image, std::uint64_t limit) {
    const std::uint64_t row =
        (std::uint64_t{image.width} * image.components * image.bits_per_component + 7) / 8;
    check(image.width > 0 && image.height > 0);
    check(row * image.height == image.bytes.size());
    check(image.bytes.size() <= limit);
    check(image.warnings.size() <= filters::max_codec_warnings);
    if (image.alpha) {
        check(image.alpha->size() == std::uint64_t{image.width} * image.height);
    }
}

} // namespace quillery::fuzz
