// The interface's basic widgets. Each draws through the text layer and
// records its node in the frame's accessibility tree, where the control
// channel finds it by id or label and can click or focus it.
#pragma once

#include <imgui.h>

#include <string>
#include <string_view>

#include "ui/a11y.hpp"

namespace quillery::ui {

// The frame's tree builder; the frame loop sets it before drawing.
a11y::Builder& tree();
void set_tree(a11y::Builder* builder);

a11y::NodeId node_id(ImGuiID id);

struct ButtonStyle {
    a11y::Role role = a11y::Role::Button;
    bool enabled = true;
    bool selected = false;
    std::string_view shortcut; // drawn at the right, for menu entries
    float width = 0;           // 0: fits the label
    std::string_view description;
};

// True when clicked (by the pointer, or by the control channel's Click).
bool button(const char* id, std::string_view label, const ButtonStyle& style = {});
void label(std::string_view text, ImU32 colour = 0);
// A one-line text field; a password field shows and reports bullets only.
// True when Enter was pressed in it.
bool text_field(const char* id, std::string_view label, std::string& value, bool password = false,
                bool focus_now = false);

void push_group(const char* id, a11y::Role role, std::string_view label);
void pop_group();

ImU32 colour_text();
ImU32 colour_weak();

} // namespace quillery::ui
