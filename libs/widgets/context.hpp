// What the shared widgets keep per GUI context beside the toolkit's own
// state: the current design tokens, the interface direction, the hover and
// press animations, the accessibility records of the frame, and a few
// per-id values (where a dialog is). Dear ImGui 1.86 has none of these.
#pragma once

#include "widgets/icons.hpp"
#include "widgets/tokens.hpp"

#include "gui_text/text_system.hpp"

#include <imgui.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillery::widgets {

enum class Role : std::uint8_t {
    Button,
    CheckBox,
    RadioButton,
    TextInput,
    PasswordInput,
    Label,
    Tab,
    Slider,
    Splitter,
    Dialog,
    Alert,
    ProgressIndicator,
    Link,
    Group,
};

std::string_view role_name(Role r);

// One record of the frame's accessibility tree.
struct AccessNode {
    ImGuiID id = 0;
    Role role = Role::Label;
    std::string label;
    std::optional<std::string> value; // a password field reports it masked
    std::optional<bool> selected;
    bool enabled = true;
    ImVec2 min, max;
};

struct WidgetContext {
    Tokens tokens = Tokens::light();
    bool tokens_set = false;
    bool rtl = false; // the interface language is written right to left
    // Seconds the hover and press animations take; 0 jumps at once.
    bool animate = true;
    std::unordered_map<ImGuiID, float> animations; // linear progress per id
    std::vector<AccessNode> access;
    std::unordered_map<ImGuiID, ImVec4> rects; // per-id rectangles kept between frames
    std::unordered_map<ImGuiID, std::size_t> carets; // caret (code point index) per text field
    IconAtlas* icons = nullptr;
    // The text layer every visible string goes through, and the texture of
    // its glyph atlas. Without one, text takes no space and draws nothing.
    gui_text::TextSystem* text = nullptr;
    ImTextureID text_texture = nullptr;
    float dt = 1.0F / 60.0F; // seconds since the previous frame, for animations
};

// The widget state of the current ImGui context (made on first use; dropped
// with forget_context when the ImGui context is destroyed).
WidgetContext& widget_context();
void forget_context(ImGuiContext* ctx);

// Tokens::get: the current token set (the light set before any apply).
Tokens current_tokens();

// Starts a frame's accessibility records.
void begin_frame();

// Adds a record for the last item, enabled like the surrounding area.
void report(Role role, std::string_view label, std::optional<bool> selected = std::nullopt,
            std::optional<std::string> value = std::nullopt);

} // namespace quillery::widgets
