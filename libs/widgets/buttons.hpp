// The small buttons every screen is built from: pill, icon pill, ghost
// button, mode tab, menu row and the square icon button, plus painting a
// named icon. Immediate-mode: called once per frame, they allocate their
// space, draw, report themselves for accessibility and return what the
// pointer and keyboard did.
#pragma once

#include "widgets/text.hpp"

#include <imgui.h>

#include <optional>
#include <string_view>

namespace quillery::widgets {

struct Response {
    ImGuiID id = 0;
    ImVec2 min, max;
    bool clicked = false;
    bool hovered = false;
    bool held = false;
    bool focused = false;
};

Response pill_button(std::string_view label, bool primary, bool focused = false,
                     std::optional<bool> selected = std::nullopt);
Response icon_pill(std::string_view icon, std::string_view label, bool primary);
Response ghost_button(std::string_view icon, std::string_view label, float height = 30.0F);
Response mode_tab(std::string_view label, bool selected);
Response menu_item(std::string_view label, std::string_view shortcut);
// The square icon button with a tooltip naming the action.
Response icon_button(std::string_view icon, float side, bool selected, std::string_view tooltip);

// Paints a named icon tinted into a square of `side` centred in the box;
// mirrored in a right-to-left interface when the icon points a direction.
void paint_icon(ImDrawList& list, ImVec2 min, ImVec2 max, std::string_view icon, Color32 tint,
                float side);

// The primary press colour: accent darkened 22 % toward opaque black.
Color32 darkened(Color32 c);

inline constexpr std::string_view unavailable_text = "This action is unavailable in the current selection";

} // namespace quillery::widgets
