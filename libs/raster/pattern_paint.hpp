// The geometry of pattern paints on the rasterising device: which device box
// a pattern must cover for one drawing, and how a tiling pattern's cell maps
// into a tile image (repeated, or drawn once when the steps are so wide that
// only the origin cell can meet the drawing). The renderer draws the tiles
// and shadings (renderer_pattern.cpp); everything here is arithmetic.
#pragma once

#include <cstdint>
#include <optional>

#include "graphics/path.hpp"
#include "graphics/pattern.hpp"

namespace quillery::raster {

using graphics::Matrix;
using graphics::Path;
using graphics::Rect;

// Largest side of a tile in pixels: bounds the memory and time of one cell
// however far the page is zoomed.
inline constexpr double max_tile_side = 3000;
// Largest side of a single-cell tile with its transparent border.
inline constexpr std::uint32_t max_single_tile_side = 65'535;

// The device box of `path` (user space) under `transform`: the bounding box
// of the transformed path, enlarged on every side by `grow` device pixels.
// None for a path without points or with coordinates that are not finite.
std::optional<Rect> path_device_box(const Path& path, const Matrix& transform, double grow);

// The larger of the lengths of the transform's column vectors (a, b), (c, d).
double larger_scale(const Matrix& m);

// The device box a shading must cover: the path's device box (strokes
// enlarged by the stroke width times the transform's larger column length),
// clamped to the canvas: left and top at least 0, right and bottom at most
// the canvas size but not less than left and top. None when the path has no
// usable box.
std::optional<Rect> shading_device_box(const Path& path, const Matrix& transform,
                                       std::optional<double> stroke_width, std::uint32_t width,
                                       std::uint32_t height);

// How a tiling pattern's cell becomes a tile image.
struct TilePlan {
    // Drawn once with a transparent border of one pixel (pad extension),
    // else repeated.
    bool single = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Pattern space → tile pixels (the cell's transform in the tile).
    Matrix cell_transform;
    // Tile pixels → device space.
    Matrix tile_to_device;
    // Pixels per pattern unit along x and y.
    double sx = 0;
    double sy = 0;
};

// Plans the tile of `tiling` under `to_device` (pattern space → device
// space) for a drawing whose device box (strokes already enlarged) is
// `device_box`. None when nothing can be drawn: an empty cell, or a pattern
// matrix that is not invertible.
std::optional<TilePlan> plan_tiling(const graphics::TilingPattern& tiling, const Matrix& to_device,
                                    std::optional<Rect> device_box);

// Whether a shading paint comes from the sh operator (which draws the
// shading alone, without its Background) rather than from a shading
// pattern: the interpreter makes the pattern of sh under the shading's own
// identity, which a pattern object never shares with its shading.
bool painted_by_sh(const graphics::PatternPaint& paint);

} // namespace quillery::raster
