#include "ui/widgets.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "ui/text.hpp"

namespace quillery::ui {

namespace {
a11y::Builder* g_tree = nullptr;
a11y::Builder g_fallback;

a11y::Rect item_rect() {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    return {a.x, a.y, b.x, b.y};
}
} // namespace

a11y::Builder& tree() { return g_tree ? *g_tree : g_fallback; }
void set_tree(a11y::Builder* builder) { g_tree = builder; }

a11y::NodeId node_id(ImGuiID id) { return 0x100000000ull | id; }

ImU32 colour_text() { return ImGui::GetColorU32(ImGuiCol_Text); }
ImU32 colour_weak() { return ImGui::GetColorU32(ImGuiCol_TextDisabled); }

bool button(const char* id, std::string_view label, const ButtonStyle& style) {
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImVec2 size_label = text::measure(label);
    float width = size_label.x + pad.x * 2;
    if (!style.shortcut.empty()) width += text::measure(style.shortcut).x + pad.x * 4;
    if (style.width > 0) width = std::max(width, style.width);
    const ImVec2 size(width, size_label.y + pad.y * 2);
    ImGui::PushID(id);
    const ImGuiID gid = ImGui::GetID("##b");
    ImGui::BeginDisabled(!style.enabled);
    bool clicked = ImGui::InvisibleButton("##b", size);
    ImGui::EndDisabled();
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    ImGui::PopID();
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const bool menu_like = style.role == a11y::Role::MenuItem || style.role == a11y::Role::Menu ||
                           style.role == a11y::Role::Tab;
    ImU32 bg = 0;
    if (style.enabled && (active || style.selected))
        bg = ImGui::GetColorU32(ImGuiCol_ButtonActive);
    else if (style.enabled && hovered)
        bg = ImGui::GetColorU32(ImGuiCol_ButtonHovered);
    else if (!menu_like)
        bg = ImGui::GetColorU32(ImGuiCol_Button);
    if (bg) list->AddRectFilled(a, b, bg, ImGui::GetStyle().FrameRounding);
    const ImU32 fg = style.enabled ? colour_text() : colour_weak();
    text::draw(list, ImVec2(a.x + pad.x, a.y + pad.y), fg, label);
    if (!style.shortcut.empty()) {
        const float w = text::measure(style.shortcut).x;
        text::draw(list, ImVec2(b.x - pad.x - w, a.y + pad.y), colour_weak(), style.shortcut);
    }
    a11y::Node node;
    node.id = node_id(gid);
    node.role = style.role;
    node.label = std::string(label);
    node.bounds = a11y::Rect{a.x, a.y, b.x, b.y};
    node.click = true;
    node.focus = true;
    node.disabled = !style.enabled;
    if (style.role == a11y::Role::Tab) node.selected = style.selected;
    if (!style.description.empty()) node.description = std::string(style.description);
    tree().add(std::move(node));
    if (tree().take(a11y::Action::Click, node_id(gid)) && style.enabled) clicked = true;
    if (tree().take(a11y::Action::Focus, node_id(gid))) ImGui::SetFocusID(gid, ImGui::GetCurrentWindow());
    return clicked && style.enabled;
}

void label(std::string_view s, ImU32 colour) {
    const ImVec2 size = text::measure(s);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::Dummy(size);
    text::draw(ImGui::GetWindowDrawList(), pos, colour ? colour : colour_text(), s);
    a11y::Node node;
    node.id = node_id(ImGui::GetID(s.data(), s.data() + s.size())) ^ 0x55;
    node.role = a11y::Role::Label;
    node.value = std::string(s);
    node.bounds = item_rect();
    tree().add(std::move(node));
}

bool text_field(const char* id, std::string_view field_label, std::string& value, bool password,
                bool focus_now) {
    ImGui::PushID(id);
    const ImGuiID gid = ImGui::GetID("##field");
    const a11y::NodeId nid = node_id(gid);
    if (focus_now || tree().take(a11y::Action::Focus, nid) || tree().take(a11y::Action::Click, nid))
        ImGui::SetKeyboardFocusHere();
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue;
    if (password) flags |= ImGuiInputTextFlags_Password;
    const bool entered = ImGui::InputText("##field", &value, flags);
    const bool focused = ImGui::IsItemActive();
    ImGui::PopID();
    a11y::Node node;
    node.id = nid;
    node.role = password ? a11y::Role::PasswordInput : a11y::Role::TextInput;
    node.label = std::string(field_label);
    // A password never leaves the field: listings and state see bullets.
    node.value = password ? a11y::masked(value) : value;
    node.bounds = item_rect();
    node.click = true;
    node.focus = true;
    tree().add(std::move(node));
    if (focused) tree().set_focus(nid);
    return entered;
}

void push_group(const char* id, a11y::Role role, std::string_view group_label) {
    a11y::Node node;
    node.id = node_id(ImGui::GetID(id));
    node.role = role;
    node.label = std::string(group_label);
    tree().push_group(std::move(node));
}

void pop_group() { tree().pop_group(); }

} // namespace quillery::ui
