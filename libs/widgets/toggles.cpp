#include "widgets/toggles.hpp"

#include "widgets/context.hpp"
#include "widgets/theme.hpp"

#include <imgui_internal.h>

namespace quillery::widgets {

namespace {

constexpr float box = 16.0F;
constexpr float gap = 8.0F;

Response toggle_row(std::string_view label, bool on, bool round, Role role) {
    Response r;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems)
        return r;
    Tokens t = current_tokens();
    TextStyle font{13.0F};
    ImVec2 ts = text_size(label, font);
    float h = std::max(box, ts.y) + 4;
    ImVec2 size{box + gap + ts.x, h};
    r.id = window->GetID(label.data(), label.data() + label.size());
    r.min = window->DC.CursorPos;
    r.max = {r.min.x + size.x, r.min.y + size.y};
    ImRect bb(r.min, r.max);
    ImGui::ItemSize(size);
    if (!ImGui::ItemAdd(bb, r.id))
        return r;
    r.clicked = ImGui::ButtonBehavior(bb, r.id, &r.hovered, &r.held);
    r.focused = ImGui::GetFocusID() == r.id;
    report(role, label, on);
    bool rtl = widget_context().rtl;
    float cy = (r.min.y + r.max.y) / 2;
    float bx = rtl ? r.max.x - box : r.min.x;
    ImVec2 a{bx, cy - box / 2};
    ImVec2 b{bx + box, cy + box / 2};
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    // the idle box is visibly outlined; grey in the light look
    Color32 idle = t.kind == ThemeKind::Light ? t.surface_muted : t.input;
    Color32 fill = on ? t.accent : (r.hovered ? t.hover : idle);
    float radius = round ? box / 2 : 4.0F;
    dl.AddRectFilled(a, b, col(fill), radius);
    dl.AddRect(a, b, col(on ? t.accent : (r.hovered ? t.text_muted : t.border)), radius, 0, 1.0F);
    if (on) {
        Color32 mark = Color32::rgb(255, 255, 255);
        if (round) {
            dl.AddCircleFilled({bx + box / 2, cy}, 3.5F, col(mark));
        } else {
            dl.AddPolyline(std::array<ImVec2, 3>{ImVec2{bx + 4, cy}, ImVec2{bx + 7, cy + 3},
                                                 ImVec2{bx + 12, cy - 3.5F}}
                               .data(),
                           3, col(mark), 0, 2.0F);
        }
    }
    if (r.focused)
        dl.AddRect({a.x - 2, a.y - 2}, {b.x + 2, b.y + 2}, col(t.focus), radius + 2, 0, 1.5F);
    if (rtl)
        draw_text(dl, {bx - gap, cy}, label, font, t.text, Align::RightCenter);
    else
        draw_text(dl, {bx + box + gap, cy}, label, font, t.text, Align::LeftCenter);
    return r;
}

} // namespace

Response checkbox(std::string_view label, bool& value) {
    Response r = toggle_row(label, value, false, Role::CheckBox);
    if (r.clicked)
        value = !value;
    return r;
}

Response radio(std::string_view label, bool selected) {
    return toggle_row(label, selected, true, Role::RadioButton);
}

} // namespace quillery::widgets
