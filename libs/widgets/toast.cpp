#include "widgets/toast.hpp"

#include "widgets/context.hpp"
#include "widgets/theme.hpp"

#include <imgui_internal.h>

#include <algorithm>

namespace quillery::widgets {

namespace {

// A borderless overlay window anchored at the bottom centre of the viewport.
bool begin_overlay(const char* name, float from_bottom) {
    ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos({vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y - from_bottom},
                            ImGuiCond_Always, {0.5F, 1.0F});
    ImGui::SetNextWindowBgAlpha(0.0F);
    return ImGui::Begin(name, nullptr,
                        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                            ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                            ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoBackground);
}

} // namespace

void show_toast(std::optional<Toast>& toast, float dt) {
    if (!toast)
        return;
    toast->remaining -= dt;
    if (!(toast->remaining > 0)) {
        toast.reset();
        return;
    }
    Tokens t = current_tokens();
    if (begin_overlay("##toast", 24)) {
        TextStyle font{13.0F};
        ImVec2 ts = text_size(toast->text, font);
        ImVec2 size{ts.x + 32, ts.y + 20};
        ImVec2 a = ImGui::GetCursorScreenPos();
        ImVec2 b{a.x + size.x, a.y + size.y};
        ImGui::Dummy(size);
        ImDrawList& dl = *ImGui::GetWindowDrawList();
        dl.AddRectFilled({a.x, a.y + 4}, {b.x, b.y + 4}, col(t.shadow), t.radius);
        dl.AddRectFilled(a, b, col(t.card), t.radius);
        dl.AddRect(a, b, col(t.border), t.radius, 0, 1.0F);
        draw_text(dl, {(a.x + b.x) / 2, (a.y + b.y) / 2}, toast->text, font, t.text, Align::Center);
        report(Role::Alert, toast->text);
    }
    ImGui::End();
}

bool progress_notice(std::string_view label, std::optional<float> fraction) {
    Tokens t = current_tokens();
    bool cancel = false;
    if (begin_overlay("##progress", 72)) {
        TextStyle font{13.0F};
        ImVec2 a = ImGui::GetCursorScreenPos();
        ImVec2 ts = text_size(label, font);
        float w = std::max(260.0F, ts.x + 24);
        ImGui::Dummy({w, ts.y + 22});
        ImDrawList& dl = *ImGui::GetWindowDrawList();
        ImVec2 b{a.x + w, a.y + ts.y + 22};
        dl.AddRectFilled(a, b, col(t.card), t.radius);
        dl.AddRect(a, b, col(t.border), t.radius, 0, 1.0F);
        draw_text(dl, {a.x + 12, a.y + 8}, label, font, t.text);
        float bar_y = b.y - 8;
        dl.AddRectFilled({a.x + 12, bar_y}, {b.x - 12, bar_y + 3}, col(t.hover), 1.5F);
        if (fraction) {
            float f = std::clamp(*fraction, 0.0F, 1.0F);
            dl.AddRectFilled({a.x + 12, bar_y}, {a.x + 12 + (b.x - a.x - 24) * f, bar_y + 3},
                             col(t.accent), 1.5F);
        }
        AccessNode n;
        n.role = Role::ProgressIndicator;
        n.label = std::string(label);
        if (fraction)
            n.value = std::to_string(static_cast<int>(std::clamp(*fraction, 0.0F, 1.0F) * 100)) + "%";
        n.min = a;
        n.max = b;
        widget_context().access.push_back(std::move(n));
        cancel = pill_button("Cancel", false).clicked;
    }
    ImGui::End();
    return cancel;
}

} // namespace quillery::widgets
