#include "widgets/text.hpp"

#include "widgets/context.hpp"

#include "gui_text/imgui_paint.hpp"
#include "gui_text/interface_fonts.hpp"

namespace quillery::widgets {

bool is_rtl_char(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFC) || (c >= 0x10800 && c <= 0x10FFF) ||
           (c >= 0x1E800 && c <= 0x1EFFF);
}

bool has_rtl(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + len > s.size())
            break;
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        if (is_rtl_char(cp))
            return true;
        i += len;
    }
    return false;
}

std::shared_ptr<const gui_text::Galley> layout_text(std::string_view text, TextStyle style,
                                                   Color32 color, float wrap) {
    WidgetContext& w = widget_context();
    if (!w.text)
        return nullptr;
    gui_text::FontFamily family = style.weight == Weight::Semibold
                                      ? gui_text::strong_family()
                                      : gui_text::FontFamily::proportional();
    return w.text->layout_text(text, gui_text::FontId{style.size, family},
                               gui_text::Color32::rgba(color.r, color.g, color.b, color.a), wrap);
}

ImVec2 text_size(std::string_view text, TextStyle style) {
    auto g = layout_text(text, style, Color32::rgb(0, 0, 0));
    if (!g)
        return {0, 0};
    auto s = g->size();
    return {s.x, s.y};
}

void paint_galley(ImDrawList& list, const gui_text::Galley& g, ImVec2 pos) {
    WidgetContext& w = widget_context();
    if (!w.text)
        return;
    gui_text::paint_galley(list, g, {pos.x, pos.y}, w.text_texture, w.text->atlas());
}

TextBox draw_text(ImDrawList& list, ImVec2 anchor, std::string_view text, TextStyle style,
                  Color32 color, Align align) {
    auto g = layout_text(text, style, color);
    if (!g)
        return {anchor, anchor};
    ImVec2 size{g->size().x, g->size().y};
    ImVec2 pos = anchor;
    switch (align) {
    case Align::LeftTop: break;
    case Align::LeftCenter: pos.y -= size.y / 2; break;
    case Align::Center:
        pos.x -= size.x / 2;
        pos.y -= size.y / 2;
        break;
    case Align::RightCenter:
        pos.x -= size.x;
        pos.y -= size.y / 2;
        break;
    }
    paint_galley(list, *g, pos);
    return {pos, {pos.x + size.x, pos.y + size.y}};
}

} // namespace quillery::widgets
