#include "gui_text/text_system.hpp"

#include "base/result.hpp"

namespace quillery::gui_text {

GuiTextResult<std::unique_ptr<TextSystem>> TextSystem::create() {
    const FontDefinitions defs = QTRY(interface_font_definitions());
    return create(defs);
}

GuiTextResult<std::unique_ptr<TextSystem>> TextSystem::create(const FontDefinitions& definitions,
                                                              FontSetOptions options) {
    auto fonts = QTRY(FontSet::create(definitions, options));
    return std::unique_ptr<TextSystem>(new TextSystem(std::move(fonts)));
}

void TextSystem::begin_frame(float pixels_per_point) {
    if (!(pixels_per_point > 0.0F)) pixels_per_point = 1.0F;
    if (pixels_per_point != pixels_per_point_) cache_.clear();
    pixels_per_point_ = pixels_per_point;
    cache_.begin_frame();
}

std::shared_ptr<const Galley> TextSystem::layout(const LayoutJob& job) {
    return cache_.layout(*fonts_, job, pixels_per_point_);
}

std::shared_ptr<const Galley> TextSystem::layout_text(std::string_view text, const FontId& font,
                                                      Color32 color, float wrap_width) {
    return layout(LayoutJob::simple(std::string(text), font, color, wrap_width));
}

float TextSystem::row_height(const FontId& font) {
    return fonts_->font(font.family).styled_metrics(pixels_per_point_, font.size, {}).row_height;
}

} // namespace quillery::gui_text
