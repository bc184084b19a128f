// The pure parts of the rasterising device's image drawing: which images
// are drawn and at what device size, the memory budgets of resampling, the
// snapping of minified images to whole device pixels, and the buffers that
// turn decoded gray or RGB pixels (with an optional alpha) into the
// premultiplied RGBA the rasteriser draws. Every buffer is sized from
// validated dimensions and reserved fallibly; a refusal is a warning to the
// "quillery::raster" log target and the caller leaves the image out (or
// keeps its source resolution).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "base/bytes.hpp"
#include "graphics/gstate.hpp"
#include "raster/resample.hpp"

namespace quillery::raster {

// The logging target of image drawing.
inline constexpr std::string_view renderer_log_target = "quillery::raster";

// Pixels of any one image buffer (source, alpha, target): 16,384² fits.
inline constexpr std::uint64_t max_buffer_pixels = 268'435'456;
// Bytes of any one image buffer: the pixel limit at four bytes a pixel.
inline constexpr std::uint64_t max_buffer_bytes = max_buffer_pixels * 4;
// A side of a minified target: the largest cairo image surface.
inline constexpr std::uint32_t max_target_side = 32'767;
// A side the rasteriser can take at all (the canvas limit).
inline constexpr std::uint32_t max_backend_side = 65'535;
// Scratch of an interpolating resampling: intermediate rows plus the
// premultiplied copy.
inline constexpr std::uint64_t max_resample_scratch = 1'073'741'824;
// A side of a source that may be resampled with a budget check.
inline constexpr std::uint32_t max_resample_source_side = 1'048'576;
// Bytes of the two filter plans of one resampling.
inline constexpr std::uint64_t max_filter_plan_bytes = 134'217'728;
// Below this an image pixel is smaller than a device pixel (1 − 2^-25).
inline constexpr double minified_below = 0.9999999701976776;
// An image of fewer device pixels is dropped under the small-image flag.
inline constexpr std::uint64_t small_image_pixels = 16;
// The transparent border of images drawn inside a Type 3 glyph.
inline constexpr std::uint32_t glyph_padding = 2;

enum class PixelFormat : std::uint8_t { Gray = 1, Rgb = 3, Rgba = 4 };

inline std::size_t bytes_per_pixel(PixelFormat f) {
    return static_cast<std::size_t>(f);
}

// Column lengths of a transform: the device size of one image pixel along
// its rows (sx) and its columns (sy).
double column_x(const graphics::Matrix& m);
double column_y(const graphics::Matrix& m);

// The device size of a width × height image under `transform` on a canvas,
// or none when it lies outside the canvas or the small-image flag drops it.
std::optional<std::pair<std::uint32_t, std::uint32_t>>
image_draw_size(std::uint32_t width, std::uint32_t height, const graphics::Matrix& transform,
                std::uint32_t canvas_width, std::uint32_t canvas_height, bool small_image_flag);

// Whether a resampling fits its budgets, and its output length.
struct ResampleBudget {
    bool fits = false;
    std::uint64_t output_len = 0;
};
ResampleBudget resampling_byte_len(std::uint64_t sw, std::uint64_t sh, std::uint64_t tw,
                                   std::uint64_t th, std::uint64_t n, std::uint64_t data_len,
                                   bool check_budget);

// The estimated bytes of a one-axis filter plan from s to d samples.
std::uint64_t filter_plan_bytes(std::uint64_t s, std::uint64_t d);

// Where a minified, axis-aligned image lands in whole device pixels.
struct SnapRect {
    double x = 0;
    double y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const SnapRect&) const = default;
};
std::optional<SnapRect> snap_minified_image(const graphics::Matrix& t, std::uint32_t sw,
                                            std::uint32_t sh, std::uint32_t tw, std::uint32_t th);

// An empty buffer with room for `count` bytes, or none when the memory
// cannot be had or the count passes max_buffer_bytes. 0 always succeeds.
std::optional<base::ByteVector> image_buffer(std::uint64_t count);

// The target of a minified image (each side its device size, 1 to 32,767),
// or none when the image is not minified.
std::optional<std::pair<std::uint32_t, std::uint32_t>>
minified_target(const graphics::Matrix& t, std::uint32_t width, std::uint32_t height);

// A colour channel premultiplied by an alpha, as the rasteriser takes it.
std::uint8_t premultiplied(std::uint8_t c, std::uint8_t a);

// Gray or RGB pixels (`color_n` bytes each) sampled straight into
// premultiplied RGBA at the target size with their same-sized alpha: the
// source pixel under each target pixel's centre. None when the buffer
// cannot be reserved.
std::optional<base::ByteVector> direct_nearest(base::ByteSpan color, std::size_t color_n,
                                               base::ByteSpan alpha, std::uint32_t w,
                                               std::uint32_t h, std::uint32_t tw, std::uint32_t th);

// Colour and alpha of the same size merged into straight RGBA.
std::optional<base::ByteVector> merge_alpha(base::ByteSpan color, std::size_t color_n,
                                            base::ByteSpan alpha, std::uint64_t pixels);

// Gray or RGB to opaque RGBA; straight RGBA to premultiplied RGBA.
std::optional<base::ByteVector> to_premultiplied_rgba(base::ByteSpan bytes, PixelFormat format,
                                                      std::uint64_t pixels);

// The premultiplied RGBA image with a transparent border of glyph_padding
// pixels; none (after a warning) when the padded size is over the limits or
// cannot be reserved.
std::optional<base::ByteVector> pad_for_glyph(base::ByteSpan rgba, std::uint32_t w,
                                              std::uint32_t h);

// The resampled image, or the source (with its size) after a warning when
// the resampling is refused or fails.
struct Resized {
    base::ByteVector bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
Resized resize_image_data(ResampleFilter interpolating, base::ByteVector bytes, std::uint32_t w,
                          std::uint32_t h, std::uint32_t tw, std::uint32_t th, PixelFormat format,
                          bool interpolate);

// Logs an image-drawing warning.
void warn_image(std::string_view message);

} // namespace quillery::raster
