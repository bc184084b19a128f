#include "fonts/outlines.hpp"

#include <algorithm>
#include <cmath>

#include <hb.h>

#include "fonts/face_metrics.hpp"
#include "fonts/utf.hpp"

namespace quillery::fonts {
namespace {

// A glyph advance above this is not a real glyph's.
constexpr double MAX_GLYPH_ADVANCE_EM = 8;
// A Japanese glyph is at most two cells wide.
constexpr double MAX_JAPANESE_ADVANCE_EM = 2;

struct DrawTarget {
    Flatten* pen;
    std::size_t commands = 0;
};

Flatten& pen_of(void* data) {
    auto* t = static_cast<DrawTarget*>(data);
    ++t->commands;
    return *t->pen;
}

// The drawing callbacks, made once and shared read-only by every thread.
hb_draw_funcs_t* draw_funcs() {
    static hb_draw_funcs_t* const funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(
            f,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
                pen_of(data).move_to(x, y);
            },
            nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(
            f,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
                pen_of(data).line_to(x, y);
            },
            nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(
            f,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y,
               void*) { pen_of(data).quad_to(cx, cy, x, y); },
            nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(
            f,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x,
               float c2y, float x, float y,
               void*) { pen_of(data).curve_to(c1x, c1y, c2x, c2y, x, y); },
            nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(
            f, [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) { pen_of(data).close(); },
            nullptr, nullptr);
        hb_draw_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

bool finite(const std::vector<Contour>& contours) {
    for (const Contour& c : contours)
        for (const OutlinePoint& p : c)
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
}

std::optional<ShapingFace> prepare_dorix(const DorixFont& font) {
    const auto data = font.data();
    if (!data) return std::nullopt;
    return ShapingFace::prepare(*data);
}

// The Dancing Script face, prepared once; nullptr when its file is missing.
const ShapingFace* dancing_script() {
    static const std::optional<ShapingFace> f = []() -> std::optional<ShapingFace> {
        const auto data = dancing_script_file().bytes();
        if (!data) return std::nullopt;
        return ShapingFace::prepare(*data);
    }();
    return f ? &*f : nullptr;
}

} // namespace

OutlinePoint Flatten::transform(float x, float y) const {
    const double sy = y * scale;
    return {x * scale + x_offset + slant * sy, sy};
}

void Flatten::emit(OutlinePoint p) {
    if (points < max_points) {
        current.push_back(p);
        ++points;
    } else {
        overflow = true;
    }
}

OutlinePoint Flatten::start() const {
    return current.empty() ? OutlinePoint{x_offset, 0} : current.back();
}

void Flatten::finish() {
    if (current.size() >= 3) contours.push_back(std::move(current));
    current.clear();
}

void Flatten::move_to(float x, float y) {
    finish();
    emit(transform(x, y));
}

void Flatten::line_to(float x, float y) {
    emit(transform(x, y));
}

void Flatten::quad_to(float cx, float cy, float x, float y) {
    if (points >= max_points) {
        overflow = true;
        return;
    }
    const OutlinePoint p0 = start(), c = transform(cx, cy), p1 = transform(x, y);
    for (int i = 1; i <= CURVE_PIECES; ++i) {
        const double t = double(i) / CURVE_PIECES, u = 1 - t;
        emit({u * u * p0.x + 2 * u * t * c.x + t * t * p1.x,
              u * u * p0.y + 2 * u * t * c.y + t * t * p1.y});
    }
}

void Flatten::curve_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    if (points >= max_points) {
        overflow = true;
        return;
    }
    const OutlinePoint p0 = start(), c1 = transform(c1x, c1y), c2 = transform(c2x, c2y),
                       p1 = transform(x, y);
    for (int i = 1; i <= CURVE_PIECES; ++i) {
        const double t = double(i) / CURVE_PIECES, u = 1 - t;
        emit({u * u * u * p0.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * p1.x,
              u * u * u * p0.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * p1.y});
    }
}

void Flatten::close() {
    finish();
}

bool draw_glyph(const ShapingFace& face, std::uint32_t glyph, Flatten& pen) {
    DrawTarget target{&pen};
    hb_font_get_glyph_shape(face.hb_font(), glyph, draw_funcs(), &target);
    return target.commands > 0;
}

GlyphResult<GlyphOutline> bounded_outline(const ShapingFace& face, std::uint32_t glyph,
                                          double advance) {
    Flatten pen;
    const double upem = face.view().units_per_em();
    pen.scale = 1.0 / (upem < 2 ? 1.0 : upem);
    if (!draw_glyph(face, glyph, pen)) return std::unexpected(GlyphError::Missing);
    pen.finish();
    if (pen.overflow || pen.contours.size() > MAX_GLYPH_CONTOURS)
        return std::unexpected(GlyphError::TooComplex);
    if (!finite(pen.contours)) return std::unexpected(GlyphError::Missing);
    GlyphOutline out{std::move(pen.contours), advance, {0, 0, advance, 0}};
    bool first = true;
    for (const Contour& c : out.contours) {
        for (const OutlinePoint& p : c) {
            if (first) {
                out.bounds = {p.x, p.y, p.x, p.y};
                first = false;
            }
            out.bounds = {std::min(out.bounds[0], p.x), std::min(out.bounds[1], p.y),
                          std::max(out.bounds[2], p.x), std::max(out.bounds[3], p.y)};
        }
    }
    return out;
}

GlyphResult<GlyphOutline> glyph_from(const ShapingFace& face, std::uint32_t glyph) {
    const auto maxp = face.view().table("maxp");
    if (!maxp || maxp->size() < 6 || glyph >= face.view().glyph_count())
        return std::unexpected(GlyphError::Missing);
    const double advance =
        face.view().advance(static_cast<std::uint16_t>(glyph)).value_or(0) / face.units_per_em();
    if (!std::isfinite(advance) || advance < 0 || advance > MAX_GLYPH_ADVANCE_EM)
        return std::unexpected(GlyphError::Missing);
    Flatten probe;
    probe.max_points = 0; // only whether there is an outline
    if (!draw_glyph(face, glyph, probe)) return GlyphOutline{{}, advance, {0, 0, advance, 0}};
    return bounded_outline(face, glyph, advance);
}

GlyphResult<GlyphOutline> shaped_glyph(ShapedScript script, std::uint32_t glyph) {
    const ShapingFace* f = face(script);
    if (!f) return std::unexpected(GlyphError::NoFont);
    return glyph_from(*f, glyph);
}

GlyphResult<GlyphOutline> arabic_glyph_from(const DorixFont& font, std::uint32_t glyph) {
    const auto prepared = prepare_dorix(font);
    if (!prepared) return std::unexpected(GlyphError::NoFont);
    return glyph_from(*prepared, glyph);
}

GlyphResult<GlyphOutline> japanese_glyph_from(const DorixFont& font, char32_t c) {
    const auto prepared = prepare_dorix(font);
    if (!prepared) return std::unexpected(GlyphError::Missing);
    const auto cmap = prepared->view().table("cmap");
    if (!cmap || cmap->size() < 4) return std::unexpected(GlyphError::Missing);
    const auto glyph = prepared->view().glyph_index(c);
    if (!glyph) return std::unexpected(GlyphError::Missing);
    const double advance = prepared->view().advance(*glyph).value_or(0) / prepared->units_per_em();
    if (!std::isfinite(advance) || advance <= 0 || advance > MAX_JAPANESE_ADVANCE_EM)
        return std::unexpected(GlyphError::Missing);
    return bounded_outline(*prepared, *glyph, advance);
}

std::array<double, 4> ScriptOutline::bounds() const {
    std::array<double, 4> b{0, descent, advance, ascent};
    for (const Contour& c : contours) {
        for (const OutlinePoint& p : c) {
            if (!std::isnan(p.x)) {
                b[0] = std::min(b[0], p.x);
                b[2] = std::max(b[2], p.x);
            }
            if (!std::isnan(p.y)) {
                b[1] = std::min(b[1], p.y);
                b[3] = std::max(b[3], p.y);
            }
        }
    }
    return b;
}

ScriptOutline script_outline(std::string_view text) {
    std::size_t characters = 0;
    utf::for_each(text, [&](char32_t) { ++characters; });
    if (characters > MAX_LINE_CHARACTERS) return {};

    const ShapingFace* primary = dancing_script();
    const ShapingFace* fallback = face(ShapedScript::Latin);
    const double primary_scale = primary ? 1.0 / primary->units_per_em() : 1.0;
    double fallback_scale = fallback ? 1.0 / fallback->units_per_em() : 1.0;
    if (primary && fallback) {
        const auto p_cap = face_metrics(primary->view()).cap_height;
        const auto f_cap = face_metrics(fallback->view()).cap_height;
        if (p_cap && f_cap) {
            const double factor = (*p_cap * primary_scale) / (*f_cap * fallback_scale);
            if (std::isfinite(factor)) fallback_scale *= std::clamp(factor, 0.5, 2.0);
        }
    }

    Flatten pen;
    pen.max_points = MAX_LINE_POINTS;
    double x = 0;
    utf::for_each(text, [&](char32_t c) {
        const ShapingFace* used = nullptr;
        std::optional<std::uint16_t> glyph;
        if (primary && (glyph = primary->view().glyph_index(c))) {
            used = primary;
            pen.scale = primary_scale;
            pen.slant = 0;
        } else if (fallback && (glyph = fallback->view().glyph_index(c))) {
            used = fallback;
            pen.scale = fallback_scale;
            pen.slant = FALLBACK_SLANT;
        } else {
            return;
        }
        pen.x_offset = x;
        draw_glyph(*used, *glyph, pen);
        pen.finish();
        x += used->view().advance(*glyph).value_or(0) * pen.scale;
    });
    pen.finish();
    if (pen.overflow) return {};
    ScriptOutline out;
    out.contours = std::move(pen.contours);
    out.advance = x;
    if (primary) {
        const FaceMetrics m = face_metrics(primary->view());
        out.ascent = m.ascent * primary_scale;
        out.descent = m.descent * primary_scale;
    }
    return out;
}

} // namespace quillery::fonts
