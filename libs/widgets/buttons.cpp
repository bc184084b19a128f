#include "widgets/buttons.hpp"

#include "widgets/context.hpp"
#include "widgets/theme.hpp"

#include <imgui_internal.h>

#include <cmath>

namespace quillery::widgets {

namespace {

// Allocates a widget box at the cursor and runs the toolkit's button
// behaviour; an unusable size takes no space and senses nothing.
Response allocate(std::string_view key, ImVec2 size) {
    Response r;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems)
        return r;
    bool usable = std::isfinite(size.x) && std::isfinite(size.y) && size.x > 0 && size.y > 0 &&
                  size.x <= 4096 && size.y <= 4096;
    if (!usable)
        size = {0, 0};
    r.id = window->GetID(key.data(), key.data() + key.size());
    r.min = window->DC.CursorPos;
    r.max = {r.min.x + size.x, r.min.y + size.y};
    ImRect bb(r.min, r.max);
    ImGui::ItemSize(size);
    if (!ImGui::ItemAdd(bb, r.id) || !usable)
        return r;
    r.clicked = ImGui::ButtonBehavior(bb, r.id, &r.hovered, &r.held);
    r.focused = ImGui::GetFocusID() == r.id;
    if (r.hovered)
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return r;
}

ImDrawList& painter() { return *ImGui::GetWindowDrawList(); }

float sink(float p) { return p; } // text and icons move down by the press amount

void tooltip(const Response& r, std::string_view text) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    bool disabled = (g.CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        return;
    (void)r;
    ImGui::BeginTooltip();
    Tokens t = current_tokens();
    std::string_view shown = disabled ? unavailable_text : text;
    ImVec2 size = text_size(shown, {13.0F});
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(size);
    draw_text(*ImGui::GetWindowDrawList(), at, shown, {13.0F}, t.text);
    ImGui::EndTooltip();
}

} // namespace

Color32 darkened(Color32 c) {
    auto ch = [](float v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5F, 0.0F, 255.0F)); };
    return {ch(c.r * 0.78F), ch(c.g * 0.78F), ch(c.b * 0.78F), ch(c.a * 0.78F + 56.1F)};
}

namespace {

struct Pill {
    Response r;
    float press = 0;
    Color32 text;
};

// The pill's box (label + `extra`), feedback, fill and outline.
Pill pill_frame(std::string_view label, bool primary, ImVec2 extra, float radius,
                std::optional<bool> selected) {
    Tokens t = current_tokens();
    ImVec2 size = text_size(label, {12.5F, Weight::Medium});
    Pill out;
    out.r = allocate(label, {size.x + extra.x, extra.y});
    Response& r = out.r;
    if (r.id == 0)
        return out;
    report(Role::Button, label, selected);
    auto [h, p] = press_track(r.id, r.hovered, r.held);
    out.press = p;
    Color32 fill = primary ? blend(blend(t.accent, t.accent_strong, h), darkened(t.accent), p)
                           : blend(blend(t.card, t.hover, h), t.pressed, p);
    out.text = primary ? Color32::rgb(255, 255, 255) : t.text;
    ImDrawList& dl = painter();
    dl.AddRectFilled(r.min, r.max, col(fill), radius);
    if (!primary)
        dl.AddRect({r.min.x + 0.5F, r.min.y + 0.5F}, {r.max.x - 0.5F, r.max.y - 0.5F}, col(t.border),
                   radius, 0, 1.0F);
    return out;
}

} // namespace

Response pill_button(std::string_view label, bool primary, bool focused,
                     std::optional<bool> selected) {
    Tokens t = current_tokens();
    Pill pill = pill_frame(label, primary, {26, 28}, 14, selected);
    Response& r = pill.r;
    if (r.id == 0)
        return r;
    float p = pill.press;
    Color32 text = pill.text;
    ImDrawList& dl = painter();
    if (focused) {
        ImGui::SetFocusID(r.id, ImGui::GetCurrentWindow());
        dl.AddRect({r.min.x - 3, r.min.y - 3}, {r.max.x + 3, r.max.y + 3}, col(t.accent), 16, 0, 2.0F);
    }
    draw_text(dl, {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2 + sink(p)}, label, TextStyle{12.5F, Weight::Medium}, text,
              Align::Center);
    return r;
}

void paint_icon(ImDrawList& list, ImVec2 min, ImVec2 max, std::string_view icon, Color32 tint,
                float side) {
    WidgetContext& w = widget_context();
    if (!w.icons || !(side > 0) || !std::isfinite(side))
        return;
    float ppp = ImGui::GetIO().DisplayFramebufferScale.x > 0 ? ImGui::GetIO().DisplayFramebufferScale.x : 1.0F;
    auto snap = [ppp](float v) { return std::round(v * ppp) / ppp; };
    float cx = (min.x + max.x) / 2;
    float cy = (min.y + max.y) / 2;
    ImVec2 a{snap(cx - side / 2), snap(cy - side / 2)};
    ImVec2 b{snap(cx + side / 2), snap(cy + side / 2)};
    int px = static_cast<int>(std::lround((b.x - a.x) * ppp));
    auto e = w.icons->get(icon, px);
    if (!e)
        return;
    auto& page = w.icons->pages()[e->page];
    bool mirror = w.rtl && mirrored_in_rtl(icon);
    ImVec2 uv0{mirror ? e->u1 : e->u0, e->v0};
    ImVec2 uv1{mirror ? e->u0 : e->u1, e->v1};
    list.AddImage(page.texture ? page.texture : static_cast<void*>(&page), a, b, uv0, uv1,
                  col(tint));
}

Response icon_pill(std::string_view icon, std::string_view label, bool primary) {
    TextStyle font{12.5F, Weight::Medium};
    Pill pill = pill_frame(label, primary, {46, 30}, 15, std::nullopt);
    Response& r = pill.r;
    if (r.id == 0)
        return r;
    float p = pill.press;
    Color32 text = pill.text;
    ImDrawList& dl = painter();
    bool rtl = widget_context().rtl;
    float top = r.min.y + 7 + p;
    float left = rtl ? r.max.x - 12 - 16 : r.min.x + 12;
    paint_icon(dl, {left, top}, {left + 16, top + 16}, icon, text, 15);
    float cy = (r.min.y + r.max.y) / 2 + p;
    if (rtl)
        draw_text(dl, {r.max.x - 34, cy}, label, font, text, Align::RightCenter);
    else
        draw_text(dl, {r.min.x + 34, cy}, label, font, text, Align::LeftCenter);
    tooltip(r, label);
    return r;
}

Response ghost_button(std::string_view icon, std::string_view label, float height) {
    Tokens t = current_tokens();
    TextStyle font{13.0F, Weight::Medium};
    ImVec2 size = text_size(label, font);
    Response r = allocate(label, {size.x + 38, height});
    if (r.id == 0)
        return r;
    report(Role::Button, label);
    auto [h, p] = press_track(r.id, r.hovered, r.held);
    ImDrawList& dl = painter();
    wash(dl, r.min, r.max, 6, false, h, p);
    bool rtl = widget_context().rtl;
    float top = r.min.y + (height - 18) / 2 + p;
    float left = rtl ? r.max.x - 6 - 18 : r.min.x + 6;
    paint_icon(dl, {left, top}, {left + 18, top + 18}, icon, t.icon, 17);
    float cy = (r.min.y + r.max.y) / 2 + p;
    if (rtl)
        draw_text(dl, {r.max.x - 30, cy}, label, font, t.text, Align::RightCenter);
    else
        draw_text(dl, {r.min.x + 30, cy}, label, font, t.text, Align::LeftCenter);
    tooltip(r, label);
    return r;
}

Response mode_tab(std::string_view label, bool selected) {
    Tokens t = current_tokens();
    TextStyle font{13.5F, selected ? Weight::Semibold : Weight::Medium};
    ImVec2 size = text_size(label, font);
    Response r = allocate(label, {size.x + 22, 48});
    if (r.id == 0)
        return r;
    report(Role::Tab, label, selected);
    auto [h, p] = press_track(r.id, r.hovered, r.held);
    ImDrawList& dl = painter();
    ImVec2 a{r.min.x + 2, r.min.y + 9};
    ImVec2 b{r.max.x - 2, r.max.y - 9};
    if (!selected)
        wash(dl, a, b, 6, false, h, p);
    else if (p > 0.01F)
        dl.AddRectFilled(a, b, col(scale(t.pressed, p)), 6);
    draw_text(dl, {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2 + p}, label, font,
              selected ? t.text : t.text_muted, Align::Center);
    if (selected)
        dl.AddRectFilled({r.min.x + 10, r.max.y - 2}, {r.max.x - 10, r.max.y}, col(t.accent), 1,
                         ImDrawFlags_RoundCornersTop);
    return r;
}

Response menu_item(std::string_view label, std::string_view shortcut) {
    Tokens t = current_tokens();
    TextStyle font{13.0F};
    ImVec2 ls = text_size(label, font);
    ImVec2 ss = text_size(shortcut, font);
    float avail = ImGui::GetContentRegionAvail().x;
    ImVec2 pad = ImGui::GetStyle().FramePadding;
    float width = std::max(avail, ls.x + ss.x + pad.x * 2 + (shortcut.empty() ? 0 : 16));
    Response r = allocate(label, {width, std::max(ls.y, ss.y) + pad.y * 2});
    if (r.id == 0)
        return r;
    report(Role::Button, label);
    ImDrawList& dl = painter();
    if (r.hovered || r.held)
        dl.AddRectFilled(r.min, r.max, col(r.held ? t.pressed : t.hover), 4);
    float cy = (r.min.y + r.max.y) / 2;
    draw_text(dl, {r.min.x + pad.x, cy}, label, font, t.text, Align::LeftCenter);
    if (!shortcut.empty())
        draw_text(dl, {r.max.x - pad.x, cy}, shortcut, font, t.text_muted, Align::RightCenter);
    return r;
}

Response icon_button(std::string_view icon, float side, bool selected, std::string_view tooltip_text) {
    Tokens t = current_tokens();
    ImDrawList& dl = painter();
    // The background goes under the icon: drawn into a reserved slot.
    dl.ChannelsSplit(2);
    dl.ChannelsSetCurrent(1);
    std::string key = "icon:" + std::string(icon) + ":" + std::string(tooltip_text);
    Response r = allocate(key, {side, side});
    if (r.id == 0 || r.max.x <= r.min.x) {
        dl.ChannelsMerge();
        return r;
    }
    report(Role::Button, tooltip_text, selected);
    auto [h, p] = press_track(r.id, r.hovered, r.held);
    float w = r.max.x - r.min.x;
    if (r.focused && w > 4) {
        float inset = std::min(1.0F, (w - 4) / 2);
        dl.AddRect({r.min.x + 2, r.min.y + 2}, {r.max.x - 2, r.max.y - 2}, col(t.accent), t.radius, 0,
                   inset);
    }
    float icon_side = std::round(side / 2) * (1.0F - 0.08F * p);
    paint_icon(dl, {r.min.x, r.min.y + p}, {r.max.x, r.max.y + p}, icon,
               selected ? t.accent_strong : t.icon, icon_side);
    dl.ChannelsSetCurrent(0);
    wash(dl, r.min, r.max, t.radius, selected, h, p);
    if (selected)
        dl.AddRect({r.min.x + 0.5F, r.min.y + 0.5F}, {r.max.x - 0.5F, r.max.y - 0.5F},
                   col(scale(t.accent, 0.45F)), t.radius, 0, 1.0F);
    dl.ChannelsMerge();
    tooltip(r, tooltip_text);
    return r;
}

} // namespace quillery::widgets
