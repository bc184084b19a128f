#include "widgets/modal.hpp"

#include "widgets/context.hpp"
#include "widgets/theme.hpp"

#include <imgui_internal.h>

#include <string>

namespace quillery::widgets {

ModalResponse show_modal(std::string_view id, const std::function<void()>& body) {
    ModalResponse out;
    Tokens t = current_tokens();
    std::string name(id);
    ImGuiID key = ImHashStr(name.c_str());
    if (!ImGui::IsPopupOpen(name.c_str()))
        ImGui::OpenPopup(name.c_str());
    ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, {0.5F, 0.5F});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {20, 16});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, col(t.card));
    ImGui::PushStyleColor(ImGuiCol_Border, col(t.border));
    ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, col(Color32::black(100)));
    bool open = ImGui::BeginPopupModal(name.c_str(), nullptr,
                                       ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                           ImGuiWindowFlags_AlwaysAutoResize |
                                           ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(3);
    if (!open)
        return out;
    out.shown = true;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    out.topmost = ImGui::GetTopMostPopupModal() == window;
    // the dialog's own widgets: outlined idle fields, smaller corners, taller rows
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 4);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, col(t.hover));
    ImGui::PushStyleColor(ImGuiCol_Button, col(t.input));
    WidgetContext& wc = widget_context();
    if (wc.rtl)
        ImGui::BeginGroup();
    body();
    if (wc.rtl)
        ImGui::EndGroup();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(2);
    out.min = window->Pos;
    out.max = {window->Pos.x + window->Size.x, window->Pos.y + window->Size.y};
    ImGuiContext& g = *ImGui::GetCurrentContext();
    out.popup_open = g.OpenPopupStack.Size > g.BeginPopupStack.Size;
    ImGuiIO& io = ImGui::GetIO();
    if (out.topmost && !out.popup_open) {
        out.escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
        out.backdrop_clicked = io.MouseClicked[0] &&
                               !ImRect(out.min, out.max).Contains(io.MousePos);
    }
    wc.rects[key] = {out.min.x, out.min.y, out.max.x, out.max.y};
    AccessNode n;
    n.id = window->ID;
    n.role = Role::Dialog;
    n.label = name;
    n.min = out.min;
    n.max = out.max;
    wc.access.push_back(std::move(n));
    ImGui::EndPopup();
    return out;
}

bool modal_rect(std::string_view id, ImVec2& min, ImVec2& max) {
    std::string name(id);
    auto& rects = widget_context().rects;
    auto it = rects.find(ImHashStr(name.c_str()));
    if (it == rects.end())
        return false;
    min = {it->second.x, it->second.y};
    max = {it->second.z, it->second.w};
    return true;
}

} // namespace quillery::widgets
