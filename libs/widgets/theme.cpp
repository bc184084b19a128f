#include "widgets/theme.hpp"

#include "widgets/context.hpp"

#include <imgui_internal.h>

#include <algorithm>

namespace quillery::widgets {

namespace {

ImVec4 v4(Color32 c) {
    ImU32 u = to_imgui(c);
    return ImGui::ColorConvertU32ToFloat4(u);
}

float animate(ImGuiID id, bool target, float duration) {
    WidgetContext& w = widget_context();
    float& t = w.animations[id];
    if (!w.animate || duration <= 0) {
        t = target ? 1.0F : 0.0F;
    } else {
        float step = w.dt / duration;
        t = std::clamp(t + (target ? step : -step), 0.0F, 1.0F);
    }
    return 1.0F - (1.0F - t) * (1.0F - t); // ease-out quadratic
}

} // namespace

ImGuiStyle style_of(const Tokens& t) {
    ImGuiStyle s;
    if (t.kind == ThemeKind::Dark)
        ImGui::StyleColorsDark(&s);
    else
        ImGui::StyleColorsLight(&s);
    ImVec4* c = s.Colors;
    c[ImGuiCol_Text] = v4(t.text);
    c[ImGuiCol_TextDisabled] = v4(t.text_faint);
    c[ImGuiCol_WindowBg] = v4(t.surface);
    c[ImGuiCol_ChildBg] = v4(t.bg);
    c[ImGuiCol_PopupBg] = v4(t.surface);
    c[ImGuiCol_Border] = v4(t.border);
    c[ImGuiCol_FrameBg] = v4(t.input);
    c[ImGuiCol_FrameBgHovered] = v4(t.hover);
    c[ImGuiCol_FrameBgActive] = v4(t.pressed);
    c[ImGuiCol_Button] = v4(t.input);
    c[ImGuiCol_ButtonHovered] = v4(t.hover);
    c[ImGuiCol_ButtonActive] = v4(t.pressed);
    c[ImGuiCol_Header] = v4(t.selection);
    c[ImGuiCol_HeaderHovered] = v4(t.hover);
    c[ImGuiCol_HeaderActive] = v4(t.pressed);
    c[ImGuiCol_CheckMark] = v4(t.accent);
    c[ImGuiCol_TextSelectedBg] = v4(t.selection);
    c[ImGuiCol_NavHighlight] = v4(t.accent);
    c[ImGuiCol_TableRowBgAlt] = v4(t.hover);
    c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ModalWindowDimBg] = v4(Color32::black(100));
    s.WindowRounding = 10;
    s.ChildRounding = 10;
    s.FrameRounding = 10;
    s.PopupRounding = 8;
    s.GrabRounding = 10;
    s.WindowBorderSize = 1;
    s.ItemSpacing = {8, 6};
    s.FramePadding = {10, 5};
    s.WindowPadding = {6, 6};
    s.ScrollbarSize = 8;
    s.ScrollbarRounding = 8;
    return s;
}

void apply(ThemeKind kind) {
    WidgetContext& w = widget_context();
    w.tokens = Tokens::of(kind);
    w.tokens_set = true;
    ImGui::GetStyle() = style_of(w.tokens);
}

std::pair<float, float> press_track(ImGuiID id, bool hovered, bool held) {
    // Two ids of their own, apart from the widget's.
    ImGuiID hover_id = ImHashStr("press-hover", 0, id);
    ImGuiID press_id = ImHashStr("press-down", 0, id);
    return {animate(hover_id, hovered || held, 0.12F), animate(press_id, held, 0.06F)};
}

void wash(ImDrawList& list, ImVec2 min, ImVec2 max, float radius, bool selected, float hover,
          float press) {
    Color32 fill = wash_color(current_tokens(), selected, hover, press);
    if (fill.a == 0)
        return;
    list.AddRectFilled(min, max, col(fill), radius);
}

} // namespace quillery::widgets
