#include "interpreter/wrapper_devices.hpp"

namespace quillery::interpreter {

void ShapeDevice::draw_path(const Path& path, const Matrix& transform, const Paint&,
                            const DrawMode& mode) {
    inner_.draw_path(path, transform, paint_, mode);
}

void ShapeDevice::draw_rect(const Rect& rect, const Matrix& transform, const Paint&,
                            const DrawMode& mode) {
    inner_.draw_rect(rect, transform, paint_, mode);
}

void ShapeDevice::push_clip_path(const Path& path, FillRule rule) {
    inner_.push_clip_path(path, rule);
}

void ShapeDevice::pop_clip_path() {
    inner_.pop_clip_path();
}

void ShapeDevice::draw_glyph(const graphics::Glyph& glyph, const Matrix& transform,
                             const Matrix& glyph_transform, const Paint&,
                             const GlyphDrawMode& mode) {
    inner_.draw_glyph(glyph, transform, glyph_transform, paint_, mode);
}

void ShapeDevice::draw_image(const ImageDraw& image, const Matrix& transform) {
    if (image.kind != ImageDraw::Kind::Stencil) return;
    ImageDraw stencil = image;
    stencil.paint = paint_;
    inner_.draw_image(stencil, transform);
}

void ShapeDevice::begin_marked_content(std::string_view tag, std::optional<std::int32_t> mcid) {
    inner_.begin_marked_content(tag, mcid);
}

void ShapeDevice::actual_text(std::string_view text) {
    inner_.actual_text(text);
}

void ShapeDevice::end_marked_content() {
    inner_.end_marked_content();
}

} // namespace quillery::interpreter
