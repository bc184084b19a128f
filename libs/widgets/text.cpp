#include "widgets/text.hpp"

#include "widgets/context.hpp"

#include "gui_text/imgui_paint.hpp"
#include "gui_text/interface_fonts.hpp"
#include "i18n/translate.hpp"

#include <imgui_internal.h>

#include <cmath>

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

TextBox wrapped_text(std::string_view text, TextStyle style, Color32 color, bool truncate) {
    WidgetContext& w = widget_context();
    ImVec2 at = ImGui::GetCursorScreenPos();
    float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
    if (!w.text) {
        ImGui::Dummy({width, 0});
        return {at, at};
    }
    gui_text::FontFamily family = style.weight == Weight::Semibold
                                      ? gui_text::strong_family()
                                      : gui_text::FontFamily::proportional();
    gui_text::LayoutJob job = gui_text::LayoutJob::simple(
        std::string(text), gui_text::FontId{style.size, family},
        gui_text::Color32::rgba(color.r, color.g, color.b, color.a), width);
    bool rtl = has_rtl(text);
    job.bidi_reorder = rtl;
    if (rtl && w.rtl)
        job.halign = gui_text::HAlign::Right;
    if (truncate) {
        job.wrap.max_rows = 1;
        job.wrap.break_anywhere = true;
    }
    auto galley = w.text->layout(job);
    ImVec2 size{width, galley->size().y};
    ImGui::ItemSize(size);
    ImGuiID id = ImGui::GetID("##wrapped");
    ImGui::ItemAdd(ImRect(at, {at.x + size.x, at.y + size.y}), id);
    report(Role::Label, text);
    float x = job.halign == gui_text::HAlign::Right ? at.x + width - galley->size().x : at.x;
    paint_galley(*ImGui::GetWindowDrawList(), *galley, {x, at.y});
    return {at, {at.x + size.x, at.y + size.y}};
}

TextBox paint_left(ImDrawList& list, std::string_view text, TextStyle style, Color32 color,
                   float start_x, float centre_y, float max_width, float area_x0, float area_x1) {
    TextBox none{{start_x, centre_y}, {start_x, centre_y}};
    if (!std::isfinite(max_width) || !(max_width > 0))
        return none;
    // the first 160 characters at most, cut on character boundaries
    std::vector<std::size_t> ends; // byte end of each character
    for (std::size_t i = 0; i < text.size() && ends.size() < 161;) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
        ends.push_back(i);
    }
    std::string shown;
    if (ends.size() <= 160 && text_size(text, style).x <= max_width) {
        shown = std::string(text);
    } else {
        for (std::size_t n = std::min<std::size_t>(ends.size(), 160); n > 1 && shown.empty();) {
            --n;
            std::string candidate = std::string(text.substr(0, ends[n - 1])) + "\xE2\x80\xA6";
            if (text_size(candidate, style).x <= max_width)
                shown = std::move(candidate);
        }
        if (shown.empty() && text_size("\xE2\x80\xA6", style).x <= max_width)
            shown = "\xE2\x80\xA6";
    }
    if (shown.empty())
        return none;
    bool rtl = widget_context().rtl;
    float x = rtl ? area_x0 + area_x1 - start_x : start_x;
    float band0 = rtl ? x - max_width : x;
    list.PushClipRect({band0, centre_y - 14}, {band0 + max_width, centre_y + 14}, true);
    TextBox box = draw_text(list, {x, centre_y}, shown, style, color,
                            rtl ? Align::RightCenter : Align::LeftCenter);
    list.PopClipRect();
    return box;
}

void section_title(std::string_view english_label) {
    ImGui::Dummy({0, 10});
    std::string label = i18n::upper_label(english_label);
    TextStyle style{10.5F, Weight::Semibold};
    ImVec2 size = text_size(label, style);
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::ItemSize(size);
    ImGui::ItemAdd(ImRect(at, {at.x + size.x, at.y + size.y}), ImGui::GetID(label.c_str()));
    report(Role::Label, label);
    bool rtl = widget_context().rtl;
    float x = rtl ? at.x + ImGui::GetContentRegionAvail().x - size.x : at.x;
    draw_text(*ImGui::GetWindowDrawList(), {x, at.y}, label, style, current_tokens().text_faint);
    ImGui::Dummy({0, 2});
}

} // namespace quillery::widgets
