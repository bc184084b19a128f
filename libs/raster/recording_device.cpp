#include "raster/recording_device.hpp"

#include <fmt/format.h>

namespace quillery::raster {

namespace {

std::string num(double v) {
    if (v == 0) return "0"; // no "-0"
    return fmt::format("{}", v);
}

// 32-bit values in their own shortest form ("2.9", not the double nearest).
std::string num(float v) {
    if (v == 0) return "0";
    return fmt::format("{}", v);
}

std::string stroke_text(const StrokeProps& p) {
    static constexpr std::string_view caps[] = {"butt", "round", "square"};
    static constexpr std::string_view joins[] = {"miter", "round", "bevel"};
    std::string dash;
    for (float d : p.dash) dash += (dash.empty() ? "" : " ") + num(d);
    return fmt::format("width={} miter={} dash=[{}] phase={} cap={} join={}", num(p.line_width),
                       num(p.miter_limit), dash, num(p.dash_phase),
                       caps[static_cast<int>(p.line_cap)], joins[static_cast<int>(p.line_join)]);
}

std::string mode_text(const DrawMode& m) {
    if (m.stroke) return "stroke " + stroke_text(m.props);
    return m.rule == FillRule::EvenOdd ? "fill evenodd" : "fill nonzero";
}

std::string mask_text(const SharedSoftMask& mask) {
    if (!mask) return "none";
    std::string out;
    for (int k = 0; k < 4; ++k) out += fmt::format("{:02x}", mask->identity.bytes[k]);
    return out;
}

std::string escaped(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            out += fmt::format("\\x{:02x}", c);
        }
    }
    return out;
}

} // namespace

std::string format_matrix(const Matrix& m) {
    return fmt::format("[{} {} {} {} {} {}]", num(m.a), num(m.b), num(m.c), num(m.d), num(m.e),
                       num(m.f));
}

std::string format_path(const Path& path) {
    std::string out;
    for (const auto& e : path.elements()) {
        if (!out.empty()) out.push_back(' ');
        switch (e.verb) {
        case graphics::PathVerb::Move:
            out += fmt::format("M {} {}", num(e.p[0].x), num(e.p[0].y));
            break;
        case graphics::PathVerb::Line:
            out += fmt::format("L {} {}", num(e.p[0].x), num(e.p[0].y));
            break;
        case graphics::PathVerb::Quad:
            out += fmt::format("Q {} {} {} {}", num(e.p[0].x), num(e.p[0].y), num(e.p[1].x),
                               num(e.p[1].y));
            break;
        case graphics::PathVerb::Cubic:
            out += fmt::format("C {} {} {} {} {} {}", num(e.p[0].x), num(e.p[0].y), num(e.p[1].x),
                               num(e.p[1].y), num(e.p[2].x), num(e.p[2].y));
            break;
        case graphics::PathVerb::Close: out += "Z"; break;
        }
    }
    return out;
}

std::string format_paint(const Paint& paint) {
    if (paint.pattern) {
        const graphics::Pattern& p = *paint.pattern->pattern;
        return fmt::format("pattern({})@{}", p.tiling() ? "tiling" : "shading", num(paint.alpha));
    }
    std::string comps;
    for (float c : paint.color()) comps += (comps.empty() ? "" : " ") + num(c);
    return fmt::format("{}({})@{}", paint.space ? paint.space->family_name() : "none", comps,
                       num(paint.alpha));
}

std::string RecordingDevice::text() const {
    std::string out;
    for (const auto& l : lines_) {
        out += l;
        out.push_back('\n');
    }
    return out;
}

std::size_t RecordingDevice::count(std::string_view name) const {
    std::size_t n = 0;
    for (const auto& l : lines_)
        if (l.starts_with(name) && (l.size() == name.size() || l[name.size()] == ' ')) ++n;
    return n;
}

void RecordingDevice::emit(std::string line) {
    if (sink_) {
        sink_(line);
    } else {
        lines_.push_back(std::move(line));
    }
}

void RecordingDevice::set_soft_mask(const SharedSoftMask& mask) {
    emit("set_soft_mask " + mask_text(mask));
}

void RecordingDevice::set_blend_mode(BlendMode mode) {
    emit(fmt::format("set_blend_mode {}", graphics::blend_mode_name(mode)));
}

void RecordingDevice::draw_path(const Path& path, const Matrix& transform, const Paint& paint,
                                const DrawMode& mode) {
    emit(fmt::format("draw_path {} transform={} paint={}{}{}", mode_text(mode),
                     format_matrix(transform), format_paint(paint),
                     brief ? "" : " path=", brief ? "" : format_path(path)));
}

void RecordingDevice::draw_rect(const Rect& r, const Matrix& transform, const Paint& paint,
                                const DrawMode& mode) {
    emit(fmt::format("draw_rect {} rect=[{} {} {} {}] transform={} paint={}", mode_text(mode),
                     num(r.x0), num(r.y0), num(r.x1), num(r.y1), format_matrix(transform),
                     format_paint(paint)));
}

void RecordingDevice::push_clip_path(const Path& path, FillRule rule) {
    emit(fmt::format("push_clip_path {}{}{}", rule == FillRule::EvenOdd ? "evenodd" : "nonzero",
                     brief ? "" : " path=", brief ? "" : format_path(path)));
}

void RecordingDevice::pop_clip_path() {
    emit("pop_clip_path");
}

void RecordingDevice::draw_glyph(const graphics::Glyph& glyph, const Matrix& transform,
                                 const Matrix& glyph_transform, const Paint& paint,
                                 const GlyphDrawMode& mode) {
    static constexpr std::string_view kinds[] = {"fill", "stroke", "invisible", "clip"};
    static constexpr std::string_view glyph_kinds[] = {"none", "outline", "type3"};
    emit(fmt::format(
        "draw_glyph {} glyph={}:{} transform={} glyph_transform={} paint={}",
        kinds[static_cast<int>(mode.kind)], glyph_kinds[static_cast<int>(glyph.kind())], glyph.id(),
        format_matrix(transform), format_matrix(glyph_transform), format_paint(paint)));
}

void RecordingDevice::draw_image(const ImageDraw& image, const Matrix& transform) {
    const ImageXObject& im = *image.image;
    if (image.kind == ImageDraw::Kind::Stencil) {
        emit(fmt::format("draw_image stencil {}x{} transform={} paint={}", im.width, im.height,
                         format_matrix(transform), format_paint(image.paint)));
    } else {
        emit(fmt::format("draw_image raster {}x{} space={} transform={}", im.width, im.height,
                         im.color_space ? im.color_space->family_name() : "none",
                         format_matrix(transform)));
    }
}

void RecordingDevice::push_transparency_group(float opacity, const SharedSoftMask& mask,
                                              BlendMode mode) {
    emit(fmt::format("push_transparency_group opacity={} mask={} blend={}", num(opacity),
                     mask_text(mask), graphics::blend_mode_name(mode)));
}

void RecordingDevice::pop_transparency_group() {
    emit("pop_transparency_group");
}

void RecordingDevice::begin_marked_content(std::string_view tag, std::optional<std::int32_t> mcid) {
    emit(mcid ? fmt::format("begin_marked_content {} mcid={}", escaped(tag), *mcid)
              : fmt::format("begin_marked_content {}", escaped(tag)));
}

void RecordingDevice::actual_text(std::string_view text) {
    emit("actual_text " + escaped(text));
}

void RecordingDevice::end_marked_content() {
    emit("end_marked_content");
}

} // namespace quillery::raster
