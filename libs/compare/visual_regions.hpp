// Rectangles in which two rasters of the same page visibly differ, found on a
// grid of 8 x 8 pixel cells.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quillery::compare {

// A page raster, read only: 4 bytes a pixel (red, green, blue, alpha), rows one
// after another, each width x 4 bytes. The buffer may be shorter than the
// stated size; pixels outside it count as unchanged.
struct RasterView {
    std::span<const std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Pixel coordinates in the first raster, x1 and y1 exclusive.
struct Region {
    std::uint32_t x0 = 0;
    std::uint32_t y0 = 0;
    std::uint32_t x1 = 0;
    std::uint32_t y1 = 0;
    bool operator==(const Region&) const = default;
};

// Side of the square cells on which differences are gathered.
inline constexpr std::uint32_t kCellSize = 8;
// Marked cells at most this many cells apart across and down join one region,
// so one unmarked cell between changes does not split it and two do.
inline constexpr std::uint32_t kJoinDistance = 2;

// The regions where b, sampled onto a's grid, differs from a by more than
// `threshold` in red, green or blue, in the order they were found (cells in
// row-major order). Alpha is not compared.
std::vector<Region> visual_regions(const RasterView& a, const RasterView& b,
                                   std::uint8_t threshold);

} // namespace quillery::compare
