// Image decoding: an image XObject or inline image (ImageXObject) turned
// into pixels. A raster comes out as gray or RGB bytes with an optional
// coverage mask of its own (soft mask with or without matte, JPEG 2000
// alpha, explicit mask, colour-key mask); a stencil or mask image comes out
// as one coverage byte per pixel. Decode arrays, every bit depth from 1 to
// 16, the colour space's conversion to RGB and the transfer function in
// force are applied here.
//
// Nothing here raises an error: every failure yields none (a stream that
// fails to decode, or an image over the pixel limit, also sends
// ImageDecodeFailure to the image's warning sink), and the device then
// draws nothing for the image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/bytes.hpp"
#include "cos/document.hpp"
#include "cos/object.hpp"
#include "graphics/objects.hpp"

namespace quillery::interpreter {

struct ImageXObject;

// Pixels of one image buffer: larger images are refused before anything is
// decoded (a 16,384 × 16,384 image still fits).
inline constexpr std::uint64_t max_image_pixels = 268'435'456;

// Bytes a stream may decode to beyond its image's samples: writers pad
// image data and predictors add a tag byte a row; more than this is no
// image data but an attempt to exhaust memory.
inline constexpr std::uint64_t image_decode_slack = 65'536;

// The size at which a device is about to draw an image, in device pixels.
struct TargetSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const TargetSize&) const = default;
};
using Target = std::optional<TargetSize>;

struct DecodedMask {
    // One coverage byte per pixel, rows from the top: 255 painted or
    // opaque, 0 not painted or transparent.
    base::ByteVector data;
    // Dictionary size / decoded size per axis (1, 1 unless a codec decoded
    // at a reduced size).
    std::array<float, 2> scale{1.0f, 1.0f};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool interpolate = false;

    bool operator==(const DecodedMask&) const = default;
};

struct DecodedRaster {
    // One gray byte per pixel when set, else three (R, G, B).
    bool is_luma = false;
    base::ByteVector data;
    std::array<float, 2> scale{1.0f, 1.0f};
    std::uint32_t width = 0;
    // May be fewer rows than the dictionary says when the data ran short.
    std::uint32_t height = 0;
    bool interpolate = false;
    // The image's own mask; its size may differ from the raster's.
    std::optional<DecodedMask> mask;

    bool operator==(const DecodedRaster&) const = default;
};

// Uncached decoding: none for a failure (see above).
std::optional<DecodedRaster> decode_raster(const ImageXObject& image, Target target);
std::optional<DecodedMask> decode_mask(const ImageXObject& image, Target target);

// The byte limit of an image stream's decoded data: its samples (rows of
// width × components × bits, whole bytes) plus an eighth, a byte a row and
// `image_decode_slack`, capped at the object store's decode limit.
std::uint64_t image_decode_limit(std::uint32_t width, std::uint32_t height, std::size_t components,
                                 unsigned bits);

// ---- The steps, for tests ----

// The samples of `height` rows of `width` pixels of `components` samples:
// bits 1–7 and 9–15 read most significant bit first, every row starting on
// a byte boundary, samples past the data reading 0; bits 8 take every byte,
// bits 16 every big-endian pair (an odd last byte is dropped). None for
// bits 0 or above 16 and for more samples than an image may hold.
std::optional<std::vector<std::uint16_t>> get_components(base::ByteSpan data, std::uint32_t width,
                                                         std::uint32_t height,
                                                         std::size_t components, unsigned bits);

// Samples taken `components` at a time, each mapped through its Decode pair
// (min + sample × (max − min) / (2^bits − 1)); samples past the pairs give
// nothing.
std::vector<float> apply_decode_array(std::span<const std::uint16_t> samples,
                                      std::size_t components, unsigned bits,
                                      std::span<const graphics::Interval> pairs);

// Fits a buffer to whole rows of width × components elements: a longer one is
// cut, a shorter one keeps the rows present (a partial last row completed
// with zeros) and `height` becomes their count. False when no row is left.
template <class T>
bool fix_image_length(std::vector<T>& buffer, std::uint32_t width, std::uint32_t& height,
                      std::size_t components) {
    const std::uint64_t row = static_cast<std::uint64_t>(width) * components;
    const std::uint64_t expected = row * height;
    if (buffer.size() > expected) {
        buffer.resize(expected);
    } else if (buffer.size() < expected && row > 0) {
        const std::uint64_t rows = (buffer.size() + row - 1) / row;
        height = static_cast<std::uint32_t>(rows);
        buffer.resize(rows * row, T{});
    }
    return height != 0 && width != 0 && !buffer.empty();
}

// Whether the stream (its "F", else "Filter" entry) is JPEG 2000 coded.
bool uses_jpx(const cos::Document& doc, const cos::Object& stream);

} // namespace quillery::interpreter
