#include "raster/canvas.hpp"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstring>
#include <limits>

namespace quillery::raster {

using graphics::apply;

namespace {

// Device coordinates cairo takes as they are: it stores them in 24.8 fixed
// point, so farther points would wrap around. Paths reaching farther are
// flattened and cut to this square first (winding numbers inside it stay).
constexpr double safe_coordinate = 4'194'304;
// Curves of such paths are cut into this many lines.
constexpr int flatten_steps = 16;
// Masks a canvas keeps as cairo surfaces (the current mask and the masks of
// open layers), and the bytes they may hold: each is canvas-sized, so large
// canvases keep only the newest.
constexpr std::size_t mask_surfaces_kept = 8;
constexpr std::size_t mask_surface_bytes = 67'108'864;

cairo_operator_t mix_operator(BlendMode mode) {
    switch (mode) {
    case BlendMode::Normal: return CAIRO_OPERATOR_OVER;
    case BlendMode::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Overlay: return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::Darken: return CAIRO_OPERATOR_DARKEN;
    case BlendMode::Lighten: return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::ColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::ColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::HardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::SoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::Difference: return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::Exclusion: return CAIRO_OPERATOR_EXCLUSION;
    case BlendMode::Hue: return CAIRO_OPERATOR_HSL_HUE;
    case BlendMode::Saturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case BlendMode::Color: return CAIRO_OPERATOR_HSL_COLOR;
    case BlendMode::Luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
    }
    return CAIRO_OPERATOR_OVER;
}

cairo_operator_t blend_operator(const Blend& blend) {
    return blend.compose == Compose::Copy ? CAIRO_OPERATOR_SOURCE : mix_operator(blend.mix);
}

cairo_matrix_t to_cairo(const Matrix& m) {
    cairo_matrix_t out;
    cairo_matrix_init(&out, m.a, m.b, m.c, m.d, m.e, m.f);
    return out;
}

bool finite(double v) {
    return std::isfinite(v);
}

float clamp01(float v) {
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

struct PatternHandle {
    cairo_pattern_t* p = nullptr;
    PatternHandle() = default;
    explicit PatternHandle(cairo_pattern_t* pattern)
        : p(pattern) {}
    ~PatternHandle() {
        if (p) cairo_pattern_destroy(p);
    }
    PatternHandle(const PatternHandle&) = delete;
    PatternHandle& operator=(const PatternHandle&) = delete;
    PatternHandle(PatternHandle&& o) noexcept
        : p(std::exchange(o.p, nullptr)) {}
};

struct SurfaceHandle {
    cairo_surface_t* s = nullptr;
    SurfaceHandle() = default;
    explicit SurfaceHandle(cairo_surface_t* surface)
        : s(surface) {}
    ~SurfaceHandle() {
        if (s) cairo_surface_destroy(s);
    }
    SurfaceHandle(const SurfaceHandle&) = delete;
    SurfaceHandle& operator=(const SurfaceHandle&) = delete;
    SurfaceHandle(SurfaceHandle&& o) noexcept
        : s(std::exchange(o.s, nullptr)) {}
    SurfaceHandle& operator=(SurfaceHandle&& o) noexcept {
        std::swap(s, o.s);
        return *this;
    }
};

// An A8 surface of a mask (rows padded to cairo's stride), scaled by
// `opacity`.
SurfaceHandle mask_surface(const Mask& mask, float opacity) {
    if (mask.width == 0 || mask.height == 0 ||
        mask.data.size() != std::size_t(mask.width) * mask.height)
        return {};
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(mask.width),
                                                    static_cast<int>(mask.height));
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return {};
    }
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const bool scale = opacity < 1.0f;
    const unsigned o = static_cast<unsigned>(std::lround(clamp01(opacity) * 255.0f));
    for (std::uint32_t y = 0; y < mask.height; ++y) {
        const std::uint8_t* src = mask.data.data() + std::size_t(y) * mask.width;
        unsigned char* dst = data + std::size_t(y) * static_cast<std::size_t>(stride);
        if (!scale) {
            std::memcpy(dst, src, mask.width);
        } else {
            for (std::uint32_t x = 0; x < mask.width; ++x)
                dst[x] = static_cast<unsigned char>((src[x] * o + 127) / 255);
        }
    }
    cairo_surface_mark_dirty(s);
    return SurfaceHandle(s);
}

// A cairo surface of a pixmap (native-endian ARGB32, or RGB24 when the pixmap
// is declared opaque).
SurfaceHandle pixmap_surface(const Pixmap& pixmap) {
    if (!pixmap.valid() || pixmap.width > max_surface_side || pixmap.height > max_surface_side)
        return {};
    const cairo_format_t format =
        pixmap.may_be_translucent ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    cairo_surface_t* s = cairo_image_surface_create(format, static_cast<int>(pixmap.width),
                                                    static_cast<int>(pixmap.height));
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return {};
    }
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (std::uint32_t y = 0; y < pixmap.height; ++y) {
        const std::uint8_t* src = pixmap.data.data() + std::size_t(y) * pixmap.width * 4;
        auto* dst = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) *
                                                                static_cast<std::size_t>(stride));
        for (std::uint32_t x = 0; x < pixmap.width; ++x, src += 4) {
            std::uint8_t a = src[3];
            std::uint8_t r = std::min(src[0], a), g = std::min(src[1], a), b = std::min(src[2], a);
            if (!pixmap.may_be_translucent) {
                a = 255;
                r = src[0], g = src[1], b = src[2];
            }
            dst[x] =
                (std::uint32_t(a) << 24) | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
        }
    }
    cairo_surface_mark_dirty(s);
    return SurfaceHandle(s);
}

} // namespace

bool usable_matrix(const Matrix& m) {
    if (!finite(m.a) || !finite(m.b) || !finite(m.c) || !finite(m.d) || !finite(m.e) ||
        !finite(m.f))
        return false;
    const double det = m.a * m.d - m.b * m.c;
    return finite(det) && std::abs(det) >= content::singular_determinant;
}

std::optional<Pixmap> Pixmap::make(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0 || width > max_canvas_side || height > max_canvas_side)
        return std::nullopt;
    Pixmap p;
    p.width = width;
    p.height = height;
    try {
        p.data.assign(std::size_t(width) * height * 4, 0);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return p;
}

Mask Mask::from_pixmap(const Pixmap& pixmap, MaskKind kind) {
    Mask m;
    if (!pixmap.valid()) return m;
    m.width = pixmap.width;
    m.height = pixmap.height;
    const std::size_t n = std::size_t(pixmap.width) * pixmap.height;
    m.data.resize(n);
    const std::uint8_t* src = pixmap.data.data();
    if (kind == MaskKind::Alpha) {
        for (std::size_t i = 0; i < n; ++i) m.data[i] = src[i * 4 + 3];
    } else {
        // Weights 0.30, 0.59, 0.11 in 1/256 steps (77 + 151 + 28 = 256).
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t* p = src + i * 4;
            const unsigned l = (77u * p[0] + 151u * p[1] + 28u * p[2] + 128u) >> 8;
            m.data[i] = static_cast<std::uint8_t>(std::min(l, 255u));
        }
    }
    return m;
}

struct Canvas::Impl {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    int surface_width = 0;
    int surface_height = 0;
    // Most recently used last.
    std::vector<std::pair<SharedMask, SurfaceHandle>> masks;

    ~Impl() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }

    bool ok() const { return cr && cairo_status(cr) == CAIRO_STATUS_SUCCESS; }

    cairo_surface_t* mask_for(const SharedMask& mask) {
        for (std::size_t i = 0; i < masks.size(); ++i) {
            if (masks[i].first == mask) {
                if (i + 1 != masks.size()) {
                    auto entry = std::move(masks[i]);
                    masks.erase(masks.begin() + static_cast<std::ptrdiff_t>(i));
                    masks.push_back(std::move(entry));
                }
                return masks.back().second.s;
            }
        }
        SurfaceHandle s = mask_surface(*mask, 1.0f);
        if (!s.s) return nullptr;
        masks.emplace_back(mask, std::move(s));
        auto held = [this] {
            std::size_t total = 0;
            for (const auto& m : masks) total += m.first->byte_size();
            return total;
        };
        while (masks.size() > 1 &&
               (masks.size() > mask_surfaces_kept || held() > mask_surface_bytes))
            masks.erase(masks.begin());
        return masks.back().second.s;
    }
};

Canvas::Canvas(std::uint32_t width, std::uint32_t height, CanvasConfig config,
               std::span<std::uint8_t> target)
    : width_(std::min(width, max_canvas_side))
    , height_(std::min(height, max_canvas_side))
    , config_(config)
    , impl_(std::make_unique<Impl>()) {
    const std::uint32_t side = std::max(width_, height_);
    if (side > max_surface_side) resolution_ = double(max_surface_side) / double(side);
    impl_->surface_width = std::max(
        1, static_cast<int>(std::min<double>(std::ceil(width_ * resolution_), max_surface_side)));
    impl_->surface_height = std::max(
        1, static_cast<int>(std::min<double>(std::ceil(height_ * resolution_), max_surface_side)));
    if (width_ == 0 || height_ == 0) return;
    const int own_stride = static_cast<int>(width_) * 4;
    if (resolution_ == 1 && target.size() == std::size_t(width_) * height_ * 4 &&
        cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, static_cast<int>(width_)) ==
            own_stride) {
        std::fill(target.begin(), target.end(), 0);
        impl_->surface = cairo_image_surface_create_for_data(target.data(), CAIRO_FORMAT_ARGB32,
                                                             impl_->surface_width,
                                                             impl_->surface_height, own_stride);
    } else {
        impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, impl_->surface_width,
                                                    impl_->surface_height);
    }
    if (cairo_surface_status(impl_->surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(impl_->surface);
        impl_->surface = nullptr;
        return;
    }
    impl_->cr = cairo_create(impl_->surface);
    if (cairo_status(impl_->cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(impl_->cr);
        impl_->cr = nullptr;
    }
}

Canvas::~Canvas() = default;
Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;

bool Canvas::failed() const {
    return !impl_ || !impl_->ok();
}

std::size_t Canvas::layer_depth() const {
    return layers_.size();
}

namespace {

// Appends `path` to cairo's path under `m` (user → surface pixels), which
// cairo's matrix is set to. Far-reaching paths are flattened and cut in
// surface space and mapped back: closed subpaths (every subpath of a fill)
// as polygons, open subpaths of a stroke segment by segment. False when
// nothing usable is left (a point that is not finite).
bool append_path(cairo_t* cr, const Path& path, const Matrix& m, bool fill) {
    cairo_new_path(cr);
    bool far = false;
    for (const PathElement& e : path.elements()) {
        const int n = e.verb == PathVerb::Cubic   ? 3
                      : e.verb == PathVerb::Quad  ? 2
                      : e.verb == PathVerb::Close ? 0
                                                  : 1;
        for (int i = 0; i < n; ++i) {
            if (!finite(e.p[i].x) || !finite(e.p[i].y)) return false;
            const Point d = apply(m, e.p[i]);
            if (!finite(d.x) || !finite(d.y)) return false;
            if (std::abs(d.x) > safe_coordinate || std::abs(d.y) > safe_coordinate) far = true;
        }
    }
    if (!far) {
        Point current{}, start{};
        bool have_current = false;
        for (const PathElement& e : path.elements()) {
            switch (e.verb) {
            case PathVerb::Move:
                cairo_move_to(cr, e.p[0].x, e.p[0].y);
                current = start = e.p[0];
                have_current = true;
                break;
            case PathVerb::Line:
                if (!have_current) {
                    cairo_move_to(cr, e.p[0].x, e.p[0].y);
                    start = e.p[0];
                    have_current = true;
                } else {
                    cairo_line_to(cr, e.p[0].x, e.p[0].y);
                }
                current = e.p[0];
                break;
            case PathVerb::Quad: {
                if (!have_current) {
                    cairo_move_to(cr, e.p[0].x, e.p[0].y);
                    current = start = e.p[0];
                    have_current = true;
                }
                const Point c = e.p[0], p = e.p[1];
                cairo_curve_to(cr, current.x + 2.0 / 3.0 * (c.x - current.x),
                               current.y + 2.0 / 3.0 * (c.y - current.y),
                               p.x + 2.0 / 3.0 * (c.x - p.x), p.y + 2.0 / 3.0 * (c.y - p.y), p.x,
                               p.y);
                current = p;
                break;
            }
            case PathVerb::Cubic:
                if (!have_current) {
                    cairo_move_to(cr, e.p[0].x, e.p[0].y);
                    current = start = e.p[0];
                    have_current = true;
                }
                cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y);
                current = e.p[2];
                break;
            case PathVerb::Close:
                if (have_current) {
                    cairo_close_path(cr);
                    current = start;
                }
                break;
            }
        }
        return true;
    }
    // Flatten in surface space, cut every closed polygon to the safe square
    // (Sutherland–Hodgman against each side), map back.
    const auto inverse = m.invert();
    if (!inverse) return false;
    std::vector<std::vector<Point>> polys;
    std::vector<bool> closed;
    std::vector<Point> cur;
    Point current{};
    auto flush = [&](bool is_closed) {
        if (cur.size() >= 2) {
            polys.push_back(std::move(cur));
            closed.push_back(is_closed || fill);
        }
        cur.clear();
    };
    for (const PathElement& e : path.elements()) {
        switch (e.verb) {
        case PathVerb::Move:
            flush(false);
            current = apply(m, e.p[0]);
            cur.push_back(current);
            break;
        case PathVerb::Line:
            current = apply(m, e.p[0]);
            cur.push_back(current);
            break;
        case PathVerb::Quad: {
            const Point p0 = current, c = apply(m, e.p[0]), p1 = apply(m, e.p[1]);
            if (cur.empty()) cur.push_back(p0);
            for (int i = 1; i <= flatten_steps; ++i) {
                const double t = double(i) / flatten_steps, u = 1 - t;
                cur.push_back({u * u * p0.x + 2 * u * t * c.x + t * t * p1.x,
                               u * u * p0.y + 2 * u * t * c.y + t * t * p1.y});
            }
            current = p1;
            break;
        }
        case PathVerb::Cubic: {
            const Point p0 = current, c1 = apply(m, e.p[0]), c2 = apply(m, e.p[1]),
                        p1 = apply(m, e.p[2]);
            if (cur.empty()) cur.push_back(p0);
            for (int i = 1; i <= flatten_steps; ++i) {
                const double t = double(i) / flatten_steps, u = 1 - t;
                const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                cur.push_back({a * p0.x + b * c1.x + c * c2.x + d * p1.x,
                               a * p0.y + b * c1.y + c * c2.y + d * p1.y});
            }
            current = p1;
            break;
        }
        case PathVerb::Close:
            if (!cur.empty()) {
                current = cur.front();
                flush(true);
                cur.push_back(current);
            }
            break;
        }
    }
    flush(false);
    const double lim = safe_coordinate;
    auto cut = [](const std::vector<Point>& in, auto inside, auto cross) {
        std::vector<Point> out;
        if (in.empty()) return out;
        Point prev = in.back();
        bool prev_in = inside(prev);
        for (const Point& p : in) {
            const bool now_in = inside(p);
            if (now_in != prev_in) out.push_back(cross(prev, p));
            if (now_in) out.push_back(p);
            prev = p;
            prev_in = now_in;
        }
        return out;
    };
    for (std::size_t k = 0; k < polys.size(); ++k) {
        auto& poly = polys[k];
        if (!closed[k]) {
            // Each segment cut to the square (Liang–Barsky); a segment that
            // re-enters starts a new subpath.
            bool pen = false;
            for (std::size_t i = 1; i < poly.size(); ++i) {
                const Point a = poly[i - 1], b = poly[i];
                double t0 = 0, t1 = 1;
                const double dx = b.x - a.x, dy = b.y - a.y;
                const double ps[4] = {-dx, dx, -dy, dy};
                const double qs[4] = {a.x + lim, lim - a.x, a.y + lim, lim - a.y};
                bool visible = true;
                for (int j = 0; j < 4 && visible; ++j) {
                    if (ps[j] == 0) {
                        if (qs[j] < 0) visible = false;
                    } else {
                        const double t = qs[j] / ps[j];
                        if (ps[j] < 0)
                            t0 = std::max(t0, t);
                        else
                            t1 = std::min(t1, t);
                        if (t0 > t1) visible = false;
                    }
                }
                if (!visible) {
                    pen = false;
                    continue;
                }
                const Point u0 = apply(*inverse, {a.x + t0 * dx, a.y + t0 * dy});
                const Point u1 = apply(*inverse, {a.x + t1 * dx, a.y + t1 * dy});
                if (!pen || t0 > 0) cairo_move_to(cr, u0.x, u0.y);
                cairo_line_to(cr, u1.x, u1.y);
                pen = t1 >= 1;
            }
            continue;
        }
        auto at_x = [](double x) {
            return [x](Point a, Point b) {
                const double t = (x - a.x) / (b.x - a.x);
                return Point{x, a.y + t * (b.y - a.y)};
            };
        };
        auto at_y = [](double y) {
            return [y](Point a, Point b) {
                const double t = (y - a.y) / (b.y - a.y);
                return Point{a.x + t * (b.x - a.x), y};
            };
        };
        poly = cut(
            poly, [&](Point p) { return p.x >= -lim; }, at_x(-lim));
        poly = cut(
            poly, [&](Point p) { return p.x <= lim; }, at_x(lim));
        poly = cut(
            poly, [&](Point p) { return p.y >= -lim; }, at_y(-lim));
        poly = cut(
            poly, [&](Point p) { return p.y <= lim; }, at_y(lim));
        if (poly.size() < 2) continue;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const Point u = apply(*inverse, poly[i]);
            if (i == 0)
                cairo_move_to(cr, u.x, u.y);
            else
                cairo_line_to(cr, u.x, u.y);
        }
        cairo_close_path(cr);
    }
    return true;
}

} // namespace

// The cairo matrix of user space: the canvas transform, then the surface
// resolution.
static Matrix surface_matrix(const Matrix& m, double resolution) {
    if (resolution == 1) return m;
    return m.then(Matrix{resolution, 0, 0, resolution, 0, 0});
}

namespace {

// The cairo source of a canvas paint under the given paint transform; null
// when the paint cannot be drawn (bad matrix, empty pixmap).
PatternHandle make_source(const CanvasPaint& paint, const Matrix& paint_transform) {
    if (const auto* solid = std::get_if<SolidPaint>(&paint)) {
        return PatternHandle(cairo_pattern_create_rgba(clamp01(solid->r), clamp01(solid->g),
                                                       clamp01(solid->b), clamp01(solid->a)));
    }
    if (!usable_matrix(paint_transform)) return {};
    const auto inverse = paint_transform.invert();
    if (!inverse) return {};
    const cairo_matrix_t pm = to_cairo(*inverse);
    if (const auto* g = std::get_if<GradientPaint>(&paint)) {
        const double v[] = {g->x0, g->y0, g->x1, g->y1, g->r0, g->r1};
        for (double x : v)
            if (!finite(x)) return {};
        PatternHandle p(g->kind == GradientPaint::Kind::Linear
                            ? cairo_pattern_create_linear(g->x0, g->y0, g->x1, g->y1)
                            : cairo_pattern_create_radial(g->x0, g->y0, std::max(0.0, g->r0), g->x1,
                                                          g->y1, std::max(0.0, g->r1)));
        for (const GradientStop& s : g->stops) {
            if (!finite(s.offset)) continue;
            cairo_pattern_add_color_stop_rgba(p.p, std::clamp(s.offset, 0.0, 1.0),
                                              clamp01(s.color.r), clamp01(s.color.g),
                                              clamp01(s.color.b), clamp01(s.color.a));
        }
        cairo_pattern_set_extend(p.p, g->extend == Extend::Repeat ? CAIRO_EXTEND_REPEAT
                                                                  : CAIRO_EXTEND_PAD);
        cairo_pattern_set_matrix(p.p, &pm);
        return p;
    }
    const auto& image = std::get<ImagePaint>(paint);
    if (!image.pixmap) return {};
    SurfaceHandle s = pixmap_surface(*image.pixmap);
    if (!s.s) return {};
    PatternHandle p(cairo_pattern_create_for_surface(s.s));
    const bool repeat = image.extend_x == Extend::Repeat || image.extend_y == Extend::Repeat;
    cairo_pattern_set_extend(p.p, repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(p.p, image.quality == Quality::Low      ? CAIRO_FILTER_NEAREST
                                  : image.quality == Quality::Medium ? CAIRO_FILTER_BILINEAR
                                                                     : CAIRO_FILTER_GOOD);
    cairo_pattern_set_matrix(p.p, &pm);
    return p;
}

float paint_opacity(const CanvasPaint& paint) {
    if (const auto* image = std::get_if<ImagePaint>(&paint)) return clamp01(image->opacity);
    return 1.0f;
}

enum class Shape : std::uint8_t { Fill, Stroke, All, Stamp };

// A coverage stamp placed at (x, y) in canvas pixels.
struct StampShape {
    cairo_surface_t* surface = nullptr;
    double x = 0;
    double y = 0;
};

} // namespace

// Sets cairo's stroke parameters from a style (already sanitised by the
// caller; anything cairo would refuse is dropped here).
static void apply_stroke(cairo_t* cr, const StrokeStyle& style) {
    cairo_set_line_width(cr, finite(style.width) ? std::max(0.0, style.width) : 1.0);
    cairo_set_miter_limit(cr, finite(style.miter_limit) ? std::max(1.0, style.miter_limit) : 10.0);
    cairo_set_line_join(cr, style.join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                            : style.join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                            : CAIRO_LINE_JOIN_MITER);
    cairo_set_line_cap(cr, style.start_cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                           : style.start_cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                                : CAIRO_LINE_CAP_BUTT);
    double sum = 0;
    bool ok = !style.dash.empty();
    for (double d : style.dash) {
        if (!finite(d) || d < 0) ok = false;
        sum += d;
    }
    if (ok && finite(sum) && sum > 0) {
        cairo_set_dash(cr, style.dash.data(), static_cast<int>(style.dash.size()),
                       finite(style.dash_offset) ? style.dash_offset : 0.0);
    } else {
        cairo_set_dash(cr, nullptr, 0, 0);
    }
}

// Pops a group as a pattern in device space and leaves the CTM the identity
// (cairo locks a popped group to the user space of its push).
static PatternHandle pop_group_in_device_space(cairo_t* cr) {
    PatternHandle group(cairo_pop_group(cr));
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    cairo_pattern_set_matrix(group.p, &identity);
    cairo_identity_matrix(cr);
    return group;
}

static void paint_shape(cairo_t* cr, Shape shape, const StampShape& stamp) {
    switch (shape) {
    case Shape::Fill: cairo_fill_preserve(cr); break;
    case Shape::Stroke: cairo_stroke_preserve(cr); break;
    case Shape::All: cairo_paint(cr); break;
    case Shape::Stamp: cairo_mask_surface(cr, stamp.surface, stamp.x, stamp.y); break;
    }
}

// One paint: the shape (path under the transform, or the whole canvas) with
// the current paint, blend, mask and aliasing threshold.
static void draw_shape(Canvas& canvas, Canvas::Impl& impl, const Path* path, Shape shape,
                       const StampShape& stamp = {}) {
    cairo_t* cr = impl.cr;
    const Matrix m = shape == Shape::Stamp
                         ? Matrix{canvas.resolution(), 0, 0, canvas.resolution(), 0, 0}
                         : surface_matrix(canvas.transform(), canvas.resolution());
    if (shape != Shape::All && !usable_matrix(m)) return;
    PatternHandle source = make_source(canvas.paint(), canvas.paint_transform());
    if (!source.p) return;
    const float opacity = paint_opacity(canvas.paint());
    if (opacity <= 0) return;

    cairo_save(cr);
    cairo_set_antialias(cr, canvas.aliasing_threshold() || !canvas.config().anti_alias
                                ? CAIRO_ANTIALIAS_NONE
                                : CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_fill_rule(cr, canvas.fill_rule() == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                    : CAIRO_FILL_RULE_WINDING);
    const cairo_matrix_t cm = to_cairo(m);
    cairo_set_matrix(cr, &cm);
    if (shape == Shape::Stroke) apply_stroke(cr, canvas.stroke());
    if ((shape == Shape::Fill || shape == Shape::Stroke) &&
        !append_path(cr, *path, m, shape == Shape::Fill)) {
        cairo_new_path(cr);
        cairo_restore(cr);
        return;
    }
    // The source is locked to user space when it is set.
    cairo_set_source(cr, source.p);
    const cairo_operator_t op = blend_operator(canvas.blend());
    const SharedMask& mask = canvas.mask();

    if (!mask && opacity >= 1) {
        cairo_set_operator(cr, op);
        paint_shape(cr, shape, stamp);
    } else if (!mask) {
        if (shape == Shape::Fill) {
            cairo_set_operator(cr, op);
            cairo_clip_preserve(cr);
            cairo_paint_with_alpha(cr, opacity);
        } else {
            cairo_push_group(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            cairo_set_source(cr, source.p);
            paint_shape(cr, shape, stamp);
            cairo_pop_group_to_source(cr);
            cairo_set_operator(cr, op);
            cairo_paint_with_alpha(cr, opacity);
        }
    } else {
        SurfaceHandle scaled;
        cairo_surface_t* ms = nullptr;
        if (opacity < 1) {
            scaled = mask_surface(*mask, opacity);
            ms = scaled.s;
        } else {
            ms = impl.mask_for(mask);
        }
        if (ms) {
            PatternHandle mp(cairo_pattern_create_for_surface(ms));
            const double res = canvas.resolution();
            if (res != 1) {
                cairo_matrix_t sm;
                cairo_matrix_init_scale(&sm, 1 / res, 1 / res);
                cairo_pattern_set_matrix(mp.p, &sm);
            }
            if (canvas.blend().compose == Compose::Copy) {
                // Copy replaces within coverage × mask: the coverage is drawn
                // apart, multiplied by the mask, and used as the mask of a copy.
                cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
                cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
                cairo_set_source_rgba(cr, 0, 0, 0, 1);
                paint_shape(cr, shape, stamp);
                PatternHandle coverage = pop_group_in_device_space(cr);
                cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
                cairo_set_source(cr, coverage.p);
                cairo_mask(cr, mp.p);
                PatternHandle combined = pop_group_in_device_space(cr);
                cairo_set_matrix(cr, &cm);
                cairo_set_source(cr, source.p);
                cairo_identity_matrix(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                cairo_mask(cr, combined.p);
            } else {
                cairo_push_group(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
                cairo_set_source(cr, source.p);
                paint_shape(cr, shape, stamp);
                PatternHandle group = pop_group_in_device_space(cr);
                cairo_set_source(cr, group.p);
                cairo_set_operator(cr, op);
                cairo_mask(cr, mp.p);
            }
        }
    }
    cairo_new_path(cr);
    cairo_restore(cr);
}

void Canvas::fill_path(const Path& path) {
    if (failed()) return;
    draw_shape(*this, *impl_, &path, Shape::Fill);
}

void Canvas::stroke_path(const Path& path) {
    if (failed()) return;
    draw_shape(*this, *impl_, &path, Shape::Stroke);
}

void Canvas::fill_rect(const Rect& rect) {
    fill_path(Path::rectangle(rect));
}

void Canvas::fill_all() {
    if (failed()) return;
    draw_shape(*this, *impl_, nullptr, Shape::All);
}

void Canvas::push_clip(const Path& path) {
    stack_.push_back(Entry::Clip);
    if (failed()) return;
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    const Matrix m = surface_matrix(transform_, resolution_);
    bool usable = usable_matrix(m);
    if (usable) {
        const cairo_matrix_t cm = to_cairo(m);
        cairo_set_matrix(cr, &cm);
        usable = append_path(cr, path, m, true);
    }
    if (!usable) {
        cairo_identity_matrix(cr);
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, 0, 0, 0);
    }
    cairo_set_fill_rule(cr, fill_rule_ == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                            : CAIRO_FILL_RULE_WINDING);
    cairo_set_antialias(cr, aliasing_threshold_ || !config_.anti_alias ? CAIRO_ANTIALIAS_NONE
                                                                       : CAIRO_ANTIALIAS_DEFAULT);
    cairo_clip(cr);
    cairo_identity_matrix(cr);
}

void Canvas::pop_clip() {
    if (stack_.empty() || stack_.back() != Entry::Clip) return;
    stack_.pop_back();
    if (failed()) return;
    cairo_restore(impl_->cr);
}

void Canvas::push_layer(BlendMode mix, float opacity, SharedMask mask) {
    stack_.push_back(Entry::Layer);
    layers_.push_back(
        {mix, std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f), std::move(mask)});
    if (failed()) return;
    cairo_push_group(impl_->cr);
}

void Canvas::pop_layer() {
    if (layers_.empty()) return;
    while (!stack_.empty() && stack_.back() == Entry::Clip) pop_clip();
    stack_.pop_back();
    LayerEntry layer = std::move(layers_.back());
    layers_.pop_back();
    if (failed()) return;
    cairo_t* cr = impl_->cr;
    PatternHandle group = pop_group_in_device_space(cr);
    cairo_save(cr);
    cairo_set_operator(cr, mix_operator(layer.mix));
    cairo_set_source(cr, group.p);
    if (layer.mask) {
        SurfaceHandle scaled;
        cairo_surface_t* ms = nullptr;
        if (layer.opacity < 1.0f) {
            scaled = mask_surface(*layer.mask, layer.opacity);
            ms = scaled.s;
        } else {
            ms = impl_->mask_for(layer.mask);
        }
        if (ms) {
            PatternHandle mp(cairo_pattern_create_for_surface(ms));
            if (resolution_ != 1) {
                cairo_matrix_t sm;
                cairo_matrix_init_scale(&sm, 1 / resolution_, 1 / resolution_);
                cairo_pattern_set_matrix(mp.p, &sm);
            }
            cairo_mask(cr, mp.p);
        }
    } else {
        cairo_paint_with_alpha(cr, layer.opacity);
    }
    cairo_restore(cr);
}

bool Canvas::finish(std::span<std::uint8_t> out) {
    if (out.size() != std::size_t(width_) * height_ * 4) return false;
    while (!stack_.empty()) {
        if (stack_.back() == Entry::Clip)
            pop_clip();
        else
            pop_layer();
    }
    if (failed()) {
        std::fill(out.begin(), out.end(), 0);
        return true;
    }
    cairo_surface_flush(impl_->surface);
    const unsigned char* data = cairo_image_surface_get_data(impl_->surface);
    const int stride = cairo_image_surface_get_stride(impl_->surface);
    const int sw = impl_->surface_width, sh = impl_->surface_height;
    // Native-endian ARGB32 words to RGBA bytes: a byte swap and a rotation.
    auto convert = [](std::uint32_t p) { return __builtin_bswap32((p << 8) | (p >> 24)); };
    for (std::uint32_t y = 0; y < height_; ++y) {
        const int sy = resolution_ == 1 ? int(y) : std::min(sh - 1, int(y * resolution_));
        const unsigned char* row = data + std::size_t(sy) * std::size_t(stride);
        std::uint8_t* dst = out.data() + std::size_t(y) * width_ * 4;
        if (resolution_ == 1) {
            // In place when `out` is the canvas's own target.
            for (std::uint32_t x = 0; x < width_; ++x) {
                std::uint32_t v = 0;
                std::memcpy(&v, row + std::size_t(x) * 4, 4);
                v = convert(v);
                std::memcpy(dst + std::size_t(x) * 4, &v, 4);
            }
        } else {
            for (std::uint32_t x = 0; x < width_; ++x) {
                const int sx = std::min(sw - 1, int(x * resolution_));
                std::uint32_t v = 0;
                std::memcpy(&v, row + std::size_t(sx) * 4, 4);
                v = convert(v);
                std::memcpy(dst + std::size_t(x) * 4, &v, 4);
            }
        }
    }
    return true;
}

Pixmap Canvas::finish() {
    Pixmap p;
    auto made = Pixmap::make(width_, height_);
    if (!made) return p;
    p = std::move(*made);
    finish(std::span<std::uint8_t>(p.data));
    return p;
}

std::uint32_t Canvas::coverage_stride(std::uint32_t width) {
    return static_cast<std::uint32_t>(
        cairo_format_stride_for_width(CAIRO_FORMAT_A8, static_cast<int>(width)));
}

void Canvas::fill_coverage(const std::uint8_t* coverage, std::uint32_t stride, std::uint32_t width,
                           std::uint32_t height, std::int32_t x, std::int32_t y) {
    if (failed() || !coverage || width == 0 || height == 0 || width > max_surface_side ||
        height > max_surface_side || stride != coverage_stride(width))
        return;
    if (!std::holds_alternative<SolidPaint>(paint_)) return;
    SurfaceHandle s(cairo_image_surface_create_for_data(
        const_cast<std::uint8_t*>(coverage), CAIRO_FORMAT_A8, static_cast<int>(width),
        static_cast<int>(height), static_cast<int>(stride)));
    if (cairo_surface_status(s.s) != CAIRO_STATUS_SUCCESS) return;
    draw_shape(*this, *impl_, nullptr, Shape::Stamp, StampShape{s.s, double(x), double(y)});
}

std::vector<std::uint8_t> Canvas::coverage_of(const Path& path, std::uint32_t width,
                                              std::uint32_t height) {
    if (width == 0 || height == 0 || width > max_surface_side || height > max_surface_side)
        return {};
    const std::uint32_t stride = coverage_stride(width);
    std::vector<std::uint8_t> out(std::size_t(stride) * height, 0);
    SurfaceHandle s(
        cairo_image_surface_create_for_data(out.data(), CAIRO_FORMAT_A8, static_cast<int>(width),
                                            static_cast<int>(height), static_cast<int>(stride)));
    if (cairo_surface_status(s.s) != CAIRO_STATUS_SUCCESS) return {};
    cairo_t* cr = cairo_create(s.s);
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        ok = append_path(cr, path, Matrix{}, true);
        if (ok) {
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
            cairo_fill(cr);
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(s.s);
    if (!ok) return {};
    return out;
}

} // namespace quillery::raster
