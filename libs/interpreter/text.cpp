#include "interpreter/text.hpp"

#include "interpreter/interpret.hpp"

namespace quillery::interpreter {

namespace {

void show_glyph(const graphics::Glyph& glyph, const Matrix& glyph_transform, Context& context,
                Device& device) {
    graphics::GraphicsState& s = context.state();
    const int mode = s.text.render_mode;
    const bool type3 = glyph.kind() == graphics::Glyph::Kind::Type3;
    if (mode >= 4 && !type3) {
        const graphics::SharedOutline outline = glyph.outline();
        if (outline && !outline->empty()) s.text_clip.append(outline->transformed(glyph_transform));
    }
    if (context.hidden()) return;
    device.set_soft_mask(s.soft_mask);
    device.set_blend_mode(s.blend_mode);
    using Kind = GlyphDrawMode::Kind;
    auto report = [&](Kind kind) {
        GlyphDrawMode mode_of;
        mode_of.kind = kind;
        const bool stroke = kind == Kind::Stroke;
        if (stroke) mode_of.props = StrokeProps::of(s);
        const Paint paint =
            stroke ? Paint::of(s.stroke, s.stroke_alpha) : Paint::of(s.fill, s.fill_alpha);
        device.draw_glyph(glyph, s.ctm, glyph_transform, paint, mode_of);
    };
    if (type3) {
        report(mode == 3 ? Kind::Invisible : mode == 7 ? Kind::ClipOnly : Kind::Fill);
        return;
    }
    switch (mode) {
    case 0:
    case 4: report(Kind::Fill); break;
    case 1:
    case 5: report(Kind::Stroke); break;
    case 2:
    case 6:
        report(Kind::Fill);
        if (!device.single_fill_text()) report(Kind::Stroke);
        break;
    case 3: report(Kind::Invisible); break;
    default: report(Kind::ClipOnly); break;
    }
}

} // namespace

void move_text_line(graphics::TextState& text, double tx, double ty) {
    text.line_matrix = Matrix{1, 0, 0, 1, tx, ty}.then(text.line_matrix);
    text.matrix = text.line_matrix;
}

void set_font_from_entry(const cos::Object& entry, float size, Context& context) {
    graphics::TextState& text = context.state().text;
    text.size = size;
    auto font = context.cache().fonts->resolve(context.document(), entry, context.font_resolvers());
    text.font = font ? *font : nullptr;
}

void install_default_font(Context& context) {
    auto font = context.cache().fonts->standard(fonts::Std14::Helvetica, context.font_resolvers());
    context.state().text.font = font ? *font : nullptr;
}

void show_text(std::string_view bytes, Context& context, Device& device) {
    graphics::TextState& text = context.state().text;
    if (!text.font) return;
    const graphics::SharedDrawFont font = text.font;
    const graphics::TextParams params{text.size, text.char_spacing, text.word_spacing,
                                      text.horizontal_scaling, text.rise};
    for (const graphics::ShownCode& code : font->codes(bytes)) {
        const graphics::Glyph glyph = font->glyph(code.code);
        const graphics::GlyphPlacement at = font->place(code, params);
        device.show_code(*font, code, params);
        if (glyph.kind() != graphics::Glyph::Kind::None) {
            show_glyph(glyph, at.glyph_to_text.then(context.state().text.matrix), context, device);
        }
        graphics::TextState& t = context.state().text;
        t.matrix = Matrix{1, 0, 0, 1, at.tx, at.ty}.then(t.matrix);
    }
}

void show_text_array(const cos::Array& elements, Context& context, Device& device) {
    for (const cos::Object& e : elements) {
        if (const auto n = e.as_f64()) {
            graphics::TextState& t = context.state().text;
            if (!t.font) continue;
            const double amount = -*n / 1000.0 * t.size;
            if (t.font->vertical()) {
                t.matrix = Matrix{1, 0, 0, 1, 0, amount}.then(t.matrix);
            } else {
                t.matrix =
                    Matrix{1, 0, 0, 1, amount * t.horizontal_scaling / 100.0, 0}.then(t.matrix);
            }
        } else if (const cos::PdfString* s = e.as_string()) {
            show_text(s->content, context, device);
        }
    }
}

void end_text(Context& context, Device& device) {
    graphics::GraphicsState& s = context.state();
    if (s.text_clip.has_segments()) {
        const Path clip = s.text_clip.transformed(s.ctm);
        s.text_clip.clear();
        push_clip(clip, FillRule::NonZero, context, device);
    }
    context.state().text_clip.clear();
}

} // namespace quillery::interpreter
