#include "widgets/context.hpp"

#include <imgui_internal.h>

#include <array>
#include <memory>
#include <mutex>

namespace quillery::widgets {

namespace {

// One widget context per ImGui context; the interface thread is the only
// user, the lock only guards the map against a context made elsewhere.
std::mutex contexts_mutex;
std::unordered_map<ImGuiContext*, std::unique_ptr<WidgetContext>>& contexts() {
    static std::unordered_map<ImGuiContext*, std::unique_ptr<WidgetContext>> map;
    return map;
}

} // namespace

std::string_view role_name(Role r) {
    static constexpr std::array<std::string_view, 14> names{
        "button", "checkbox", "radio", "textinput", "passwordinput", "label", "tab",
        "slider", "splitter", "dialog", "alert", "progressindicator", "link", "group"};
    return names[static_cast<std::size_t>(r)];
}

WidgetContext& widget_context() {
    std::lock_guard lock(contexts_mutex);
    auto& slot = contexts()[ImGui::GetCurrentContext()];
    if (!slot)
        slot = std::make_unique<WidgetContext>();
    return *slot;
}

void forget_context(ImGuiContext* ctx) {
    std::lock_guard lock(contexts_mutex);
    contexts().erase(ctx);
}

Tokens current_tokens() { return widget_context().tokens; }

void begin_frame() { widget_context().access.clear(); }

void report(Role role, std::string_view label, std::optional<bool> selected,
            std::optional<std::string> value) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    AccessNode n;
    n.id = g.LastItemData.ID;
    n.role = role;
    n.label = std::string(label);
    n.value = std::move(value);
    n.selected = selected;
    n.enabled = (g.CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
    n.min = g.LastItemData.Rect.Min;
    n.max = g.LastItemData.Rect.Max;
    widget_context().access.push_back(std::move(n));
}

} // namespace quillery::widgets
