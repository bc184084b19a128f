#include "raster/pattern_paint.hpp"

#include <algorithm>
#include <cmath>

namespace quillery::raster {

namespace {

bool finite_rect(const Rect& r) {
    return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

Matrix translate(double x, double y) {
    return Matrix{1, 0, 0, 1, x, y};
}
Matrix scale(double x, double y) {
    return Matrix{x, 0, 0, y, 0, 0};
}

// The tile side along one axis: a whole number of pixels per step.
struct Axis {
    std::uint32_t pixels = 1;
    double scale = 0;
};

Axis repeating_axis(double step, double scale) {
    const double magnitude = std::fabs(step);
    if (std::isnormal(step) && scale * magnitude > max_tile_side) scale = max_tile_side / magnitude;
    const double span = magnitude * scale;
    Axis out;
    out.scale = scale;
    if (std::isfinite(span) && span > 0) {
        out.pixels = static_cast<std::uint32_t>(std::clamp(std::round(span), 1.0, max_tile_side));
        out.scale = out.pixels / magnitude;
    } else {
        out.pixels = std::isinf(span) ? static_cast<std::uint32_t>(max_tile_side) : 1;
    }
    return out;
}

} // namespace

double larger_scale(const Matrix& m) {
    return std::max(std::hypot(m.a, m.b), std::hypot(m.c, m.d));
}

std::optional<Rect> path_device_box(const Path& path, const Matrix& transform, double grow) {
    const auto box = path.transformed(transform).bounds();
    if (!box || !finite_rect(*box)) return std::nullopt;
    Rect r = *box;
    if (std::isfinite(grow) && grow > 0) {
        r.x0 -= grow;
        r.y0 -= grow;
        r.x1 += grow;
        r.y1 += grow;
    } else if (!std::isfinite(grow)) {
        return std::nullopt;
    }
    return r;
}

std::optional<Rect> shading_device_box(const Path& path, const Matrix& transform,
                                       std::optional<double> stroke_width, std::uint32_t width,
                                       std::uint32_t height) {
    const double grow = stroke_width ? *stroke_width * larger_scale(transform) : 0;
    auto box = path_device_box(path, transform, std::isfinite(grow) ? grow : 0);
    if (!box) return std::nullopt;
    Rect r = *box;
    r.x0 = std::max(r.x0, 0.0);
    r.y0 = std::max(r.y0, 0.0);
    r.x1 = std::max(std::min(r.x1, static_cast<double>(width)), r.x0);
    r.y1 = std::max(std::min(r.y1, static_cast<double>(height)), r.y0);
    return r;
}

std::optional<TilePlan> plan_tiling(const graphics::TilingPattern& tiling, const Matrix& to_device,
                                    std::optional<Rect> device_box) {
    const Rect& cell = tiling.bbox;
    const double wc = cell.x1 - cell.x0, hc = cell.y1 - cell.y0;
    if (!(wc > 0) || !(hc > 0) || !std::isfinite(wc) || !std::isfinite(hc)) return std::nullopt;
    const auto from_device = to_device.invert();
    if (!from_device) return std::nullopt;

    // The cell between 1 and max_tile_side pixels wide and high.
    const auto clamped = [](double s, double side) {
        if (std::isnan(s)) return 1 / side;
        return std::clamp(s, 1 / side, max_tile_side / side);
    };
    double sx = clamped(std::hypot(to_device.a, to_device.b), wc);
    double sy = clamped(std::hypot(to_device.c, to_device.d), hc);
    const double xs = std::fabs(static_cast<double>(tiling.x_step));
    const double ys = std::fabs(static_cast<double>(tiling.y_step));

    TilePlan plan;
    if (device_box && sx > 0 && sy > 0 && (sx * xs > max_tile_side || sy * ys > max_tile_side)) {
        // Steps wider than a tile: when the drawing lies within reach of the
        // origin cell alone, that cell is drawn once.
        const Rect p = from_device->bbox(*device_box);
        if (finite_rect(p) && p.x0 > cell.x1 - xs && p.x1 < cell.x0 + xs && p.y0 > cell.y1 - ys &&
            p.y1 < cell.y0 + ys) {
            const double w = std::ceil(wc * sx) + 2, h = std::ceil(hc * sy) + 2;
            if (w <= max_single_tile_side && h <= max_single_tile_side) {
                plan.single = true;
                plan.width = static_cast<std::uint32_t>(w);
                plan.height = static_cast<std::uint32_t>(h);
                plan.sx = sx;
                plan.sy = sy;
                plan.cell_transform =
                    translate(-cell.x0, -cell.y0).then(scale(sx, sy)).then(translate(1, 1));
            }
        }
    }
    if (!plan.single) {
        const Axis x = repeating_axis(tiling.x_step, sx);
        const Axis y = repeating_axis(tiling.y_step, sy);
        plan.width = x.pixels;
        plan.height = y.pixels;
        plan.sx = x.scale;
        plan.sy = y.scale;
        plan.cell_transform = translate(-cell.x0, -cell.y0).then(scale(x.scale, y.scale));
        // A negative step mirrors the tile; the paint transform mirrors it
        // back, so the lattice (the same for a step and its negative) is kept.
        if (tiling.x_step < 0)
            plan.cell_transform =
                plan.cell_transform.then(Matrix{-1, 0, 0, 1, double(x.pixels), 0});
        if (tiling.y_step < 0)
            plan.cell_transform =
                plan.cell_transform.then(Matrix{1, 0, 0, -1, 0, double(y.pixels)});
    }
    const auto tile_to_pattern = plan.cell_transform.invert();
    if (!tile_to_pattern) return std::nullopt;
    plan.tile_to_device = tile_to_pattern->then(to_device);
    return plan;
}

bool painted_by_sh(const graphics::PatternPaint& paint) {
    if (!paint.pattern) return false;
    const graphics::ShadingPatternDef* def = paint.pattern->shading();
    return def && def->shading && paint.pattern->identity == def->shading->identity;
}

} // namespace quillery::raster
