// Pattern paints of the rasterising device: a tiling pattern's cell drawn by
// a nested renderer into a tile that repeats (or, for very sparse tilings,
// is drawn once), and a shading handed to the canvas as a native gradient or
// sampled into an image that covers the drawing's device box.
#include <algorithm>
#include <cmath>

#include "interpreter/context.hpp"
#include "interpreter/procedures.hpp"
#include "raster/pattern_paint.hpp"
#include "raster/renderer.hpp"
#include "raster/shading_raster.hpp"

namespace quillery::raster {

namespace {

// The effective opacity of a pattern paint: the side's alpha (for sh, the
// fill alpha).
float opacity_of(const Paint& paint) {
    return std::isfinite(paint.alpha) ? std::clamp(paint.alpha, 0.0f, 1.0f) : 1.0f;
}

Rect grown(const Rect& r, double by) {
    return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by};
}

raster::GradientPaint gradient_paint(const raster::NativeGradient& g, float opacity,
                                     const graphics::Transfer* transfer) {
    raster::GradientPaint out;
    out.kind = g.kind == raster::NativeGradient::Kind::Linear ? raster::GradientPaint::Kind::Linear
                                                              : raster::GradientPaint::Kind::Radial;
    if (out.kind == raster::GradientPaint::Kind::Linear) {
        out.x0 = g.coords[0];
        out.y0 = g.coords[1];
        out.x1 = g.coords[2];
        out.y1 = g.coords[3];
    } else {
        out.x0 = g.coords[0];
        out.y0 = g.coords[1];
        out.r0 = g.coords[2];
        out.x1 = g.coords[3];
        out.y1 = g.coords[4];
        out.r1 = g.coords[5];
    }
    out.extend = raster::Extend::Pad;
    out.stops.reserve(g.stops.size());
    for (const raster::ShadingStop& stop : g.stops) {
        graphics::Rgba c = stop.color;
        c.a *= opacity;
        if (transfer && !transfer->functions.empty()) c = raster::apply_transfer(*transfer, c);
        out.stops.push_back({stop.offset, raster::SolidPaint{c.r, c.g, c.b, c.a}});
    }
    return out;
}

} // namespace

PaintOutcome Renderer::set_pattern_paint(const Paint& paint, const Path& path, bool is_stroke) {
    const graphics::PatternPaint* bound = paint.pattern.get();
    if (!bound || !bound->pattern) return PaintOutcome::skip();
    const Matrix transform = canvas_.transform();
    const auto user_from_device = transform.invert();
    if (!user_from_device) return PaintOutcome::skip();
    const float opacity = opacity_of(paint);

    if (const graphics::TilingPattern* tiling = bound->pattern->tiling()) {
        std::optional<Rect> box;
        if (is_stroke) {
            const double miter = std::fabs(canvas_.stroke().miter_limit);
            const double grow = 0.5 * canvas_.stroke().width * std::max(miter, std::sqrt(2.0)) *
                                larger_scale(transform);
            box = path_device_box(path, transform, grow);
        } else {
            box = path_device_box(path, transform, 0);
        }
        const auto plan = plan_tiling(*tiling, bound->matrix, box);
        if (!plan || !context_) return PaintOutcome::skip();
        const std::unique_ptr<Renderer> tile = nested(plan->width, plan->height);
        tile->set_pattern_tile(true);
        Renderer& cell_device = *tile;
        draw_tiling_cell(*bound, plan->cell_transform, *context_, cell_device,
                         Rect{0, 0, double(plan->width), double(plan->height)},
                         [&cell_device](Context& c) { cell_device.set_context(&c); });
        auto pixmap = std::make_shared<raster::Pixmap>(tile->finish());
        if (!pixmap->valid()) return PaintOutcome::skip();
        pixmap->may_be_translucent = true;
        const raster::Extend extend = plan->single ? raster::Extend::Pad : raster::Extend::Repeat;
        canvas_.set_paint(raster::ImagePaint{std::move(pixmap), extend, extend,
                                             raster::Quality::Medium, opacity});
        canvas_.set_paint_transform(plan->tile_to_device.then(*user_from_device));
        return PaintOutcome::unclipped();
    }

    const graphics::ShadingPatternDef* def = bound->pattern->shading();
    if (!def || !def->shading) return PaintOutcome::skip();
    const auto box = shading_device_box(
        path, transform, is_stroke ? std::optional<double>(canvas_.stroke().width) : std::nullopt,
        width(), height());
    if (!box) return PaintOutcome::skip();
    const Rect area = grown(*box, 1);
    const auto encoded =
        raster::DeviceShading::encode(def->shading, bound->matrix, area, !painted_by_sh(*bound));
    if (!encoded) return PaintOutcome::skip();
    if (const auto& own = encoded->own_box()) {
        // The shading's BBox: nothing outside it is painted.
        const Rect b = grown(*own, 1);
        if (!(own->x1 > own->x0) || !(own->y1 > own->y0) || b.x0 > box->x1 || box->x0 > b.x1 ||
            b.y0 > box->y1 || box->y0 > b.y1)
            return PaintOutcome::skip();
    }
    const PaintOutcome outcome =
        bound->clip ? PaintOutcome::clipped(*bound->clip) : PaintOutcome::unclipped();
    const graphics::Transfer* transfer = bound->transfer.get();
    const bool plain_compositing =
        !current_soft_mask_ && !translucent_top() && canvas_.blend().normal();

    if (plain_compositing) {
        if (const auto gradient = encoded->native_gradient(area)) {
            canvas_.set_paint(gradient_paint(*gradient, opacity, transfer));
            canvas_.set_paint_transform(gradient->transform.then(*user_from_device));
            return outcome;
        }
    }

    const double w = std::ceil(std::max(box->x1 - box->x0, 1.0));
    const double h = std::ceil(std::max(box->y1 - box->y0, 1.0));
    if (!(w <= raster::max_canvas_side && h <= raster::max_canvas_side))
        return PaintOutcome::skip();
    auto image = encoded->sample(box->x0, box->y0, static_cast<int>(w), static_cast<int>(h),
                                 opacity, transfer);
    if (!image) return PaintOutcome::skip();
    auto pixmap = std::make_shared<raster::Pixmap>();
    pixmap->width = static_cast<std::uint32_t>(image->width);
    pixmap->height = static_cast<std::uint32_t>(image->height);
    pixmap->data = std::move(image->rgba);
    pixmap->may_be_translucent = image->translucent || !plain_compositing;
    const raster::Extend extend = encoded->own_box() ? raster::Extend::Pad : raster::Extend::Repeat;
    canvas_.set_paint(
        raster::ImagePaint{std::move(pixmap), extend, extend, raster::Quality::Medium, 1.0f});
    canvas_.set_paint_transform(Matrix{1, 0, 0, 1, box->x0, box->y0}.then(*user_from_device));
    return outcome;
}

} // namespace quillery::raster
