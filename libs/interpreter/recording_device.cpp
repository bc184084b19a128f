#include "interpreter/recording_device.hpp"

#include <fmt/format.h>

namespace quillery::interpreter {

namespace {

using Out = fmt::memory_buffer;

void put(Out& o, std::string_view text) {
    o.append(text.data(), text.data() + text.size());
}

void num(Out& o, double v) {
    if (v == 0) {
        o.push_back('0'); // no "-0"
        return;
    }
    fmt::format_to(fmt::appender(o), "{}", v);
}

// 32-bit values in their own shortest form ("2.9", not the double nearest).
void num(Out& o, float v) {
    if (v == 0) {
        o.push_back('0');
        return;
    }
    fmt::format_to(fmt::appender(o), "{}", v);
}

void matrix(Out& o, const Matrix& m) {
    o.push_back('[');
    const double v[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    for (int k = 0; k < 6; ++k) {
        if (k) o.push_back(' ');
        num(o, v[k]);
    }
    o.push_back(']');
}

void path_text(Out& o, const Path& path) {
    bool first = true;
    for (const auto& e : path.elements()) {
        if (!first) o.push_back(' ');
        first = false;
        int points = 0;
        switch (e.verb) {
        case graphics::PathVerb::Move:
            put(o, "M");
            points = 1;
            break;
        case graphics::PathVerb::Line:
            put(o, "L");
            points = 1;
            break;
        case graphics::PathVerb::Quad:
            put(o, "Q");
            points = 2;
            break;
        case graphics::PathVerb::Cubic:
            put(o, "C");
            points = 3;
            break;
        case graphics::PathVerb::Close: put(o, "Z"); break;
        }
        for (int k = 0; k < points; ++k) {
            o.push_back(' ');
            num(o, e.p[k].x);
            o.push_back(' ');
            num(o, e.p[k].y);
        }
    }
}

void paint_text(Out& o, const Paint& paint) {
    if (paint.pattern) {
        put(o, paint.pattern->pattern->tiling() ? "pattern(tiling)@" : "pattern(shading)@");
        num(o, paint.alpha);
        return;
    }
    put(o, paint.space ? paint.space->family_name() : "none");
    o.push_back('(');
    bool first = true;
    for (float c : paint.color()) {
        if (!first) o.push_back(' ');
        first = false;
        num(o, c);
    }
    put(o, ")@");
    num(o, paint.alpha);
}

void stroke_text(Out& o, const StrokeProps& p) {
    static constexpr std::string_view caps[] = {"butt", "round", "square"};
    static constexpr std::string_view joins[] = {"miter", "round", "bevel"};
    put(o, "width=");
    num(o, p.line_width);
    put(o, " miter=");
    num(o, p.miter_limit);
    put(o, " dash=[");
    bool first = true;
    for (float d : p.dash) {
        if (!first) o.push_back(' ');
        first = false;
        num(o, d);
    }
    put(o, "] phase=");
    num(o, p.dash_phase);
    put(o, " cap=");
    put(o, caps[static_cast<int>(p.line_cap)]);
    put(o, " join=");
    put(o, joins[static_cast<int>(p.line_join)]);
}

void mode_text(Out& o, const DrawMode& m) {
    if (m.stroke) {
        put(o, "stroke ");
        stroke_text(o, m.props);
    } else {
        put(o, m.rule == FillRule::EvenOdd ? "fill evenodd" : "fill nonzero");
    }
}

void mask_text(Out& o, const SharedSoftMask& mask) {
    if (!mask) {
        put(o, "none");
        return;
    }
    for (int k = 0; k < 4; ++k) fmt::format_to(fmt::appender(o), "{:02x}", mask->identity.bytes[k]);
}

void escaped(Out& o, std::string_view bytes) {
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            o.push_back(static_cast<char>(c));
        } else {
            fmt::format_to(fmt::appender(o), "\\x{:02x}", c);
        }
    }
}

std::string to_string(const Out& o) {
    return std::string(o.data(), o.size());
}

} // namespace

std::string format_matrix(const Matrix& m) {
    Out o;
    matrix(o, m);
    return to_string(o);
}

std::string format_path(const Path& path) {
    Out o;
    path_text(o, path);
    return to_string(o);
}

std::string format_paint(const Paint& paint) {
    Out o;
    paint_text(o, paint);
    return to_string(o);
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

fmt::memory_buffer& RecordingDevice::begin(std::string_view name) {
    line_.clear();
    put(line_, name);
    return line_;
}

void RecordingDevice::emit() {
    const std::string_view line(line_.data(), line_.size());
    if (sink_) {
        sink_(line);
    } else {
        lines_.emplace_back(line);
    }
}

void RecordingDevice::set_soft_mask(const SharedSoftMask& mask) {
    mask_text(begin("set_soft_mask "), mask);
    emit();
}

void RecordingDevice::set_blend_mode(BlendMode mode) {
    put(begin("set_blend_mode "), graphics::blend_mode_name(mode));
    emit();
}

void RecordingDevice::draw_path(const Path& path, const Matrix& transform, const Paint& paint,
                                const DrawMode& mode) {
    Out& o = begin("draw_path ");
    mode_text(o, mode);
    put(o, " transform=");
    matrix(o, transform);
    put(o, " paint=");
    paint_text(o, paint);
    if (!brief) {
        put(o, " path=");
        path_text(o, path);
    }
    emit();
}

void RecordingDevice::draw_rect(const Rect& r, const Matrix& transform, const Paint& paint,
                                const DrawMode& mode) {
    Out& o = begin("draw_rect ");
    mode_text(o, mode);
    put(o, " rect=[");
    num(o, r.x0);
    o.push_back(' ');
    num(o, r.y0);
    o.push_back(' ');
    num(o, r.x1);
    o.push_back(' ');
    num(o, r.y1);
    put(o, "] transform=");
    matrix(o, transform);
    put(o, " paint=");
    paint_text(o, paint);
    emit();
}

void RecordingDevice::push_clip_path(const Path& path, FillRule rule) {
    Out& o = begin("push_clip_path ");
    put(o, rule == FillRule::EvenOdd ? "evenodd" : "nonzero");
    if (!brief) {
        put(o, " path=");
        path_text(o, path);
    }
    emit();
}

void RecordingDevice::pop_clip_path() {
    begin("pop_clip_path");
    emit();
}

void RecordingDevice::draw_glyph(const graphics::Glyph& glyph, const Matrix& transform,
                                 const Matrix& glyph_transform, const Paint& paint,
                                 const GlyphDrawMode& mode) {
    static constexpr std::string_view kinds[] = {"fill", "stroke", "invisible", "clip"};
    static constexpr std::string_view glyph_kinds[] = {"none", "outline", "type3"};
    Out& o = begin("draw_glyph ");
    put(o, kinds[static_cast<int>(mode.kind)]);
    put(o, " glyph=");
    put(o, glyph_kinds[static_cast<int>(glyph.kind())]);
    fmt::format_to(fmt::appender(o), ":{} transform=", glyph.id());
    matrix(o, transform);
    put(o, " glyph_transform=");
    matrix(o, glyph_transform);
    put(o, " paint=");
    paint_text(o, paint);
    emit();
}

void RecordingDevice::draw_image(const ImageDraw& image, const Matrix& transform) {
    const ImageXObject& im = *image.image;
    Out& o = begin("draw_image ");
    if (image.kind == ImageDraw::Kind::Stencil) {
        fmt::format_to(fmt::appender(o), "stencil {}x{} transform=", im.width, im.height);
        matrix(o, transform);
        put(o, " paint=");
        paint_text(o, image.paint);
    } else {
        fmt::format_to(fmt::appender(o), "raster {}x{} space={} transform=", im.width, im.height,
                       im.color_space ? im.color_space->family_name() : "none");
        matrix(o, transform);
    }
    emit();
}

void RecordingDevice::push_transparency_group(float opacity, const SharedSoftMask& mask,
                                              BlendMode mode) {
    Out& o = begin("push_transparency_group opacity=");
    num(o, opacity);
    put(o, " mask=");
    mask_text(o, mask);
    put(o, " blend=");
    put(o, graphics::blend_mode_name(mode));
    emit();
}

void RecordingDevice::pop_transparency_group() {
    begin("pop_transparency_group");
    emit();
}

void RecordingDevice::begin_marked_content(std::string_view tag, std::optional<std::int32_t> mcid) {
    Out& o = begin("begin_marked_content ");
    escaped(o, tag);
    if (mcid) fmt::format_to(fmt::appender(o), " mcid={}", *mcid);
    emit();
}

void RecordingDevice::actual_text(std::string_view text) {
    escaped(begin("actual_text "), text);
    emit();
}

void RecordingDevice::end_marked_content() {
    begin("end_marked_content");
    emit();
}

} // namespace quillery::interpreter
