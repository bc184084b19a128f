#include "raster/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "interpreter/context.hpp"
#include "interpreter/procedures.hpp"
#include "interpreter/x_object.hpp"
#include "raster/glyph_stamps.hpp"

namespace quillery::raster {

namespace {

using interpreter::max_dash_segments;
// Thinnest strokes on the device, in pixels: hairlines of line art, and of
// text (thin text strokes blacken glyphs less).
constexpr double min_stroke_pixels = 1.0;
constexpr double min_text_stroke_pixels = 0.25;
// The thinnest line width in user units.
constexpr double min_line_width = 0.01;

double column_length(double x, double y) {
    return std::sqrt(x * x + y * y);
}

raster::SolidPaint solid_of(const Rgba8& c) {
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
}

raster::Blend copy_blend() {
    return {raster::Compose::Copy, BlendMode::Normal};
}

} // namespace

std::size_t GlyphKeyHash::operator()(const GlyphKey& key) const noexcept {
    std::uint64_t h = 0;
    std::memcpy(&h, key.data(), sizeof h);
    return static_cast<std::size_t>(h);
}

Renderer::Renderer(std::uint32_t width, std::uint32_t height, Context* context,
                   SharedGlyphOutlines outlines, std::optional<ColorReplacement> replacement,
                   bool small_image_flag, raster::CanvasConfig config,
                   std::span<std::uint8_t> target)
    : canvas_(width, height, config, target)
    , replacement_(std::move(replacement))
    , outlines_(outlines ? std::move(outlines) : std::make_shared<GlyphOutlineMap>())
    , small_image_(small_image_flag)
    , context_(context) {}

Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::nested(std::uint32_t width, std::uint32_t height) const {
    auto r = std::make_unique<Renderer>(width, height, context_, outlines_, std::nullopt,
                                        small_image_, canvas_.config());
    r->resampler_ = resampler_;
    r->stamps_ = stamps_;
    return r;
}

// ---- soft masks ----

raster::SharedMask Renderer::soft_mask_for(const SharedSoftMask& mask) {
    const GlyphKey& id = mask->identity.bytes;
    for (auto it = soft_masks_.begin(); it != soft_masks_.end(); ++it) {
        if (it->identity == id) {
            soft_masks_.splice(soft_masks_.begin(), soft_masks_, it);
            return soft_masks_.front().mask;
        }
    }
    raster::SharedMask drawn = draw_soft_mask(*mask, width(), height(), small_image_);
    ++soft_masks_drawn_;
    const std::size_t bytes = drawn ? drawn->byte_size() : 0;
    // A mask larger than the whole cap is used but not kept.
    if (bytes > soft_mask_cap_) return drawn;
    soft_masks_.push_front({id, drawn});
    soft_mask_bytes_ += bytes;
    while (soft_mask_bytes_ > soft_mask_cap_ && soft_masks_.size() > 1) {
        soft_mask_bytes_ -= soft_masks_.back().mask ? soft_masks_.back().mask->byte_size() : 0;
        soft_masks_.pop_back();
    }
    return drawn;
}

raster::SharedMask Renderer::draw_soft_mask(const graphics::SoftMask& mask, std::uint32_t width,
                                            std::uint32_t height, bool small_image_flag) {
    Renderer nested(width, height, context_, outlines_, std::nullopt, small_image_flag,
                    canvas_.config());
    nested.resampler_ = ResamplerSetting::page();
    nested.stamps_ = stamps_;

    const graphics::SharedColorSpace& space =
        mask.group_space ? mask.group_space : graphics::ColorSpace::device_gray();
    const Rgba8 backdrop = quantize(space->to_rgba(mask.backdrop, 1.0f));
    // The backdrop only matters to luminosity masks: an alpha mask is the
    // group's own coverage.
    const bool direct =
        mask.kind == graphics::SoftMaskKind::Alpha || backdrop == Rgba8{0, 0, 0, 255};
    if (direct) {
        if (context_) draw_soft_mask_group(mask, Matrix{}, *context_, nested);
    } else {
        nested.canvas_.set_paint(solid_of(backdrop));
        nested.canvas_.fill_all();
        nested.canvas_.push_layer(BlendMode::Normal, 1.0f, nullptr);
        nested.push_translucent(false);
        nested.push_knockout(false);
        if (context_) draw_soft_mask_group(mask, Matrix{}, *context_, nested);
        nested.canvas_.pop_layer();
    }
    const raster::Pixmap pixmap = nested.finish();
    auto out = std::make_shared<raster::Mask>(raster::Mask::from_pixmap(
        pixmap, mask.kind == graphics::SoftMaskKind::Alpha ? raster::MaskKind::Alpha
                                                           : raster::MaskKind::Luminosity));
    if (mask.transfer) {
        std::array<std::uint8_t, 256> table{};
        for (int v = 0; v < 256; ++v) {
            const float in[1] = {v / 255.0f};
            std::vector<float> result(std::max<std::size_t>(1, mask.transfer->outputs()), 0.0f);
            float f = 0;
            if (mask.transfer->outputs() > 0 && mask.transfer->evaluate(in, result)) f = result[0];
            if (std::isnan(f)) f = 0;
            const float scaled = std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f;
            table[static_cast<std::size_t>(v)] =
                static_cast<std::uint8_t>(std::clamp(scaled, 0.0f, 255.0f));
        }
        for (std::uint8_t& b : out->data) b = table[b];
    }
    return out;
}

void Renderer::set_soft_mask(const SharedSoftMask& mask) {
    if (!mask) {
        current_soft_mask_.reset();
        canvas_.set_mask(nullptr);
        return;
    }
    current_soft_mask_ = soft_mask_for(mask);
    canvas_.set_mask(current_soft_mask_);
}

void Renderer::set_blend_mode(BlendMode mode) {
    if (knockout_top()) {
        canvas_.set_blend(copy_blend());
    } else {
        canvas_.set_blend({raster::Compose::SourceOver, mode});
    }
}

// ---- culling ----

bool Renderer::may_paint_canvas(const Path& path, const Matrix& transform, std::uint32_t width,
                                std::uint32_t height, double extent) {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const graphics::PathElement& e : path.elements()) {
        const int n = e.verb == graphics::PathVerb::Cubic   ? 3
                      : e.verb == graphics::PathVerb::Quad  ? 2
                      : e.verb == graphics::PathVerb::Close ? 0
                                                            : 1;
        for (int i = 0; i < n; ++i) {
            if (std::isnan(e.p[i].x) || std::isnan(e.p[i].y)) return true;
            x0 = std::min(x0, e.p[i].x);
            y0 = std::min(y0, e.p[i].y);
            x1 = std::max(x1, e.p[i].x);
            y1 = std::max(y1, e.p[i].y);
        }
    }
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return true;
    const double grow = extent + 0.5;
    x0 -= grow, y0 -= grow, x1 += grow, y1 += grow;
    const Point corners[4] = {
        graphics::apply(transform, {x0, y0}), graphics::apply(transform, {x1, y0}),
        graphics::apply(transform, {x0, y1}), graphics::apply(transform, {x1, y1})};
    double l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
    for (const Point& p : corners) {
        if (std::isnan(p.x) || std::isnan(p.y)) return true;
        l = std::min(l, p.x), t = std::min(t, p.y), r = std::max(r, p.x), b = std::max(b, p.y);
    }
    l -= 2, t -= 2, r += 2, b += 2;
    if (!std::isfinite(l) || !std::isfinite(t) || !std::isfinite(r) || !std::isfinite(b))
        return true;
    return r > 0 && b > 0 && l < double(width) && t < double(height);
}

// ---- paints ----

Paint Renderer::replaced(const Paint& paint, bool is_text) const {
    if (!replacement_ || annotation_pass_ || paint.is_pattern()) return paint;
    const graphics::SharedColorSpace& space =
        paint.space ? paint.space : graphics::ColorSpace::device_gray();
    const Rgba8 bytes = quantize(space->to_rgba(paint.color(), paint.alpha));
    const Rgba8 mapped = replacement_->map(bytes, is_text);
    Paint out;
    out.space = graphics::ColorSpace::device_rgb();
    out.count = 3;
    out.components[0] = mapped[0] / 255.0f;
    out.components[1] = mapped[1] / 255.0f;
    out.components[2] = mapped[2] / 255.0f;
    out.alpha = mapped[3] / 255.0f;
    return out;
}

PaintOutcome Renderer::set_paint(const Paint& paint, const Path& path, bool is_stroke) {
    if (shape_pass_) {
        canvas_.set_blend(copy_blend());
        canvas_.set_paint(raster::SolidPaint{0, 0, 0, 0});
        canvas_.set_paint_transform(Matrix{});
        if (paint.pattern && paint.pattern->pattern && paint.pattern->pattern->shading() &&
            paint.pattern->clip)
            return PaintOutcome::clipped(*paint.pattern->clip);
        return PaintOutcome::unclipped();
    }
    if (!paint.is_pattern()) {
        const graphics::SharedColorSpace& space =
            paint.space ? paint.space : graphics::ColorSpace::device_gray();
        canvas_.set_paint(solid_of(quantize(space->to_rgba(paint.color(), paint.alpha))));
        canvas_.set_paint_transform(Matrix{});
        return PaintOutcome::unclipped();
    }
    return set_pattern_paint(paint, path, is_stroke);
}

void Renderer::draw_pixmap(raster::SharedPixmap pixmap, raster::Quality quality,
                           const Matrix& transform) {
    if (!pixmap) return;
    const Rect rect{0, 0, double(pixmap->width), double(pixmap->height)};
    canvas_.set_transform(transform);
    canvas_.set_paint_transform(Matrix{});
    canvas_.set_paint(raster::ImagePaint{std::move(pixmap), raster::Extend::Pad,
                                         raster::Extend::Pad, quality, 1.0f});
    canvas_.fill_rect(rect);
}

// Pushes the clip of a paint outcome (device space, identity transform,
// `rule`); false when nothing must be drawn.
static bool begin_outcome(raster::Canvas& canvas, const PaintOutcome& outcome, FillRule rule) {
    if (outcome.kind == PaintOutcome::Kind::Skip) return false;
    if (outcome.kind == PaintOutcome::Kind::Clip) {
        const Matrix saved = canvas.transform();
        const FillRule saved_rule = canvas.fill_rule();
        canvas.set_transform(Matrix{});
        canvas.set_fill_rule(rule);
        canvas.push_clip(outcome.clip);
        canvas.set_transform(saved);
        canvas.set_fill_rule(saved_rule);
    }
    return true;
}

static void end_outcome(raster::Canvas& canvas, const PaintOutcome& outcome) {
    if (outcome.kind == PaintOutcome::Kind::Clip) canvas.pop_clip();
}

// ---- fills and strokes ----

void Renderer::fill_path(const Path& path, const Matrix& transform, const Paint& paint,
                         FillRule rule, bool is_text) {
    canvas_.set_fill_rule(rule);
    canvas_.set_transform(transform);
    if (!may_paint_canvas(path, transform, width(), height(), 0)) return;
    fill_prepared(path, replaced(paint, is_text), is_text, false);
}

void Renderer::fill_prepared(const Path& path, const Paint& paint, bool is_text, bool rect) {
    (void)is_text;
    const PaintOutcome outcome = set_paint(paint, path, false);
    if (!begin_outcome(canvas_, outcome, canvas_.fill_rule())) return;
    if (rect) {
        if (auto r = path.as_rect())
            canvas_.fill_rect(*r);
        else
            canvas_.fill_path(path);
    } else {
        canvas_.fill_path(path);
    }
    end_outcome(canvas_, outcome);
}

void Renderer::stroke_path(const Path& path, const Matrix& transform, const Paint& paint,
                           const StrokeProps& props, bool is_text) {
    canvas_.set_transform(transform);

    // 1. Dashes.
    std::vector<double> dash;
    bool dashed = !props.dash.empty();
    double sum = 0;
    for (float d : props.dash) {
        if (!std::isfinite(d) || d < 0) dashed = false;
        sum += d;
    }
    const std::size_t entries = props.dash.size() % 2 ? props.dash.size() * 2 : props.dash.size();
    if (props.dash.size() % 2) sum *= 2;
    if (dashed && !(std::isfinite(sum) && sum > 0)) dashed = false;
    if (dashed) {
        double length = 0, subpaths = 0;
        Point current{}, start{};
        for (const graphics::PathElement& e : path.elements()) {
            auto step = [&](Point p) {
                length += std::hypot(p.x - current.x, p.y - current.y);
                current = p;
            };
            switch (e.verb) {
            case graphics::PathVerb::Move:
                current = start = e.p[0];
                ++subpaths;
                break;
            case graphics::PathVerb::Line: step(e.p[0]); break;
            case graphics::PathVerb::Quad:
                step(e.p[0]);
                step(e.p[1]);
                break;
            case graphics::PathVerb::Cubic:
                step(e.p[0]);
                step(e.p[1]);
                step(e.p[2]);
                break;
            case graphics::PathVerb::Close:
                step(start);
                ++subpaths;
                break;
            }
        }
        const double estimate = double(entries) * (length / sum + subpaths);
        if (!std::isfinite(estimate) || estimate > max_dash_segments) dashed = false;
    }
    if (dashed) dash.assign(props.dash.begin(), props.dash.end());

    // 2.–3. Width.
    const double s =
        std::max(column_length(transform.a, transform.b), column_length(transform.c, transform.d));
    double w = std::max<double>(props.line_width, min_line_width);
    if (std::isnan(props.line_width)) w = min_line_width;
    const double min_device = is_text ? min_text_stroke_pixels : min_stroke_pixels;
    if (w * s < min_device && !pattern_tile_ && !type3_glyph_) w = min_device / s;
    const double limit = 4.0 * (double(width()) + double(height()));
    if (std::isfinite(s) && s > 0 && w * s > limit) w = limit / s;

    // 4. The stroke settings.
    raster::StrokeStyle style;
    style.width = w;
    style.miter_limit = props.miter_limit;
    style.dash = std::move(dash);
    style.dash_offset = std::isfinite(props.dash_phase) ? props.dash_phase : 0.0;
    style.join = props.line_join;
    style.start_cap = style.end_cap = props.line_cap;
    canvas_.set_stroke(std::move(style));

    // 5. Culling.
    const double miter = std::abs(double(props.miter_limit));
    const double extent =
        std::isfinite(miter) ? 0.5 * w * std::max(miter, std::sqrt(2.0)) : INFINITY;
    if (!may_paint_canvas(path, transform, width(), height(), extent)) return;

    // 6. Paint and draw.
    const PaintOutcome outcome = set_paint(replaced(paint, is_text), path, true);
    if (!begin_outcome(canvas_, outcome, FillRule::NonZero)) return;
    canvas_.stroke_path(path);
    end_outcome(canvas_, outcome);
}

void Renderer::draw_path(const Path& path, const Matrix& transform, const Paint& paint,
                         const DrawMode& mode) {
    if (mode.stroke) {
        stroke_path(path, transform, paint, mode.props, false);
    } else {
        fill_path(path, transform, paint, mode.rule, false);
    }
}

void Renderer::draw_rect(const Rect& rect, const Matrix& transform, const Paint& paint,
                         const DrawMode& mode) {
    const Path path = Path::rectangle(rect);
    if (mode.stroke) {
        stroke_path(path, transform, paint, mode.props, false);
        return;
    }
    canvas_.set_fill_rule(mode.rule);
    canvas_.set_transform(transform);
    if (!may_paint_canvas(path, transform, width(), height(), 0)) return;
    fill_prepared(path, replaced(paint, false), false, true);
}

void Renderer::push_clip_path(const Path& path, FillRule rule) {
    canvas_.set_fill_rule(rule);
    const Matrix saved = canvas_.transform();
    canvas_.set_transform(Matrix{});
    canvas_.push_clip(path);
    canvas_.set_transform(saved);
}

void Renderer::pop_clip_path() {
    canvas_.pop_clip();
}

// ---- glyphs ----

graphics::SharedOutline Renderer::cached_outline(GlyphOutlineMap& cache,
                                                 const graphics::Glyph& glyph) {
    const GlyphKey key = glyph.cache_key();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    graphics::SharedOutline outline = glyph.outline();
    if (!outline) outline = std::make_shared<const graphics::OutlinePath>();
    cache.emplace(key, outline);
    return outline;
}

void Renderer::draw_glyph(const graphics::Glyph& glyph, const Matrix& transform,
                          const Matrix& glyph_transform, const Paint& paint,
                          const GlyphDrawMode& mode) {
    switch (mode.kind) {
    case GlyphDrawMode::Kind::Fill: fill_glyph(glyph, transform, glyph_transform, paint); break;
    case GlyphDrawMode::Kind::Stroke:
        stroke_glyph(glyph, transform, glyph_transform, paint, mode.props);
        break;
    case GlyphDrawMode::Kind::Invisible:
    case GlyphDrawMode::Kind::ClipOnly: break;
    }
}

void Renderer::fill_glyph(const graphics::Glyph& glyph, const Matrix& transform,
                          const Matrix& glyph_transform, const Paint& paint) {
    if (glyph.kind() == graphics::Glyph::Kind::Type3) {
        if (!context_) return;
        const bool saved = type3_glyph_;
        type3_glyph_ = true;
        draw_type3_glyph(glyph, transform, glyph_transform, paint, *context_, *this);
        type3_glyph_ = saved;
        return;
    }
    if (glyph.kind() != graphics::Glyph::Kind::Outline) return;
    const graphics::SharedOutline outline = cached_outline(*outlines_, glyph);
    if (!outline || outline->empty()) return;
    const Matrix full = glyph_transform.then(transform);
    if (stamps_ && fill_glyph_stamp(glyph, *outline, full, paint)) return;
    fill_path(*outline, full, paint, FillRule::NonZero, true);
}

void Renderer::stroke_glyph(const graphics::Glyph& glyph, const Matrix& transform,
                            const Matrix& glyph_transform, const Paint& paint,
                            const StrokeProps& props) {
    if (glyph.kind() == graphics::Glyph::Kind::Type3) {
        if (context_) draw_type3_glyph(glyph, transform, glyph_transform, paint, *context_, *this);
        return;
    }
    if (glyph.kind() != graphics::Glyph::Kind::Outline) return;
    const graphics::SharedOutline outline = cached_outline(*outlines_, glyph);
    if (!outline || outline->empty()) return;
    stroke_path(outline->transformed(glyph_transform), transform, paint, props, true);
}

// ---- transparency groups and knockout ----

void Renderer::push_transparency_group(float opacity, const SharedSoftMask& mask, BlendMode mode) {
    if (shape_pass_) {
        ++shape_pass_groups_;
        return;
    }
    const bool translucent = mask || mode != BlendMode::Normal ? true : translucent_top();
    raster::SharedMask drawn = mask ? soft_mask_for(mask) : nullptr;
    canvas_.push_layer(mode, opacity, std::move(drawn));
    translucent_.push_back(translucent);
    knockout_.push_back(false);
}

void Renderer::pop_transparency_group() {
    if (shape_pass_ && shape_pass_groups_ > 0) {
        --shape_pass_groups_;
        return;
    }
    pop_translucent();
    pop_knockout();
    canvas_.pop_layer();
}

void Renderer::knockout_shape(const Path& path) {
    if (!knockout_top()) return;
    const Matrix transform = canvas_.transform();
    const FillRule rule = canvas_.fill_rule();
    const raster::Blend blend = canvas_.blend();
    const raster::CanvasPaint paint = canvas_.paint();
    const Matrix paint_transform = canvas_.paint_transform();
    canvas_.set_transform(Matrix{});
    canvas_.set_fill_rule(FillRule::NonZero);
    canvas_.set_blend(copy_blend());
    canvas_.set_paint(raster::SolidPaint{0, 0, 0, 0});
    canvas_.set_paint_transform(Matrix{});
    canvas_.fill_path(path);
    canvas_.set_transform(transform);
    canvas_.set_fill_rule(rule);
    canvas_.set_blend(blend);
    canvas_.set_paint(paint);
    canvas_.set_paint_transform(paint_transform);
}

void Renderer::knockout_image(const ImageXObject& image, const Matrix& transform) {
    if (!knockout_top()) return;
    const auto size = image_draw_size(image.width, image.height, transform);
    if (!size || !image_decodes(image, *size)) return;
    knockout_shape(Path::rectangle(Rect{0, 0, double(image.width), double(image.height)})
                       .transformed(transform));
}

void Renderer::start_knockout_shape_pass() {
    shape_pass_ = true;
    shape_pass_groups_ = 0;
}

void Renderer::end_knockout_shape_pass() {
    shape_pass_ = false;
    shape_pass_groups_ = 0;
    canvas_.set_blend(copy_blend());
}

void Renderer::mark_knockout_group() {
    if (!knockout_.empty()) knockout_.back() = true;
    canvas_.set_blend(copy_blend());
}

// ---- output ----

bool Renderer::finish(std::span<std::uint8_t> out) {
    return canvas_.finish(out);
}

raster::Pixmap Renderer::finish() {
    return canvas_.finish();
}

} // namespace quillery::raster
