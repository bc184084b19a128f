// The commands the interface offers: ids, menu placement, shortcuts and the
// rule that enables each. Menus, shortcuts, the control channel and buttons
// all run commands through one dispatcher by these ids.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillery::ui::commands {

// A key with modifiers. `command` is the platform's command key (Ctrl here).
struct Shortcut {
    std::string_view key; // a key name: "O", "W", "Plus", "F5", "ArrowRight", ...
    bool command = false;
    bool shift = false;
    bool ctrl = false;
    int modifier_count() const { return int(command) + int(shift) + int(ctrl); }
};

// When a command may run.
enum class Enabling : std::uint8_t {
    Always,       // no document needed
    Document,     // a document tab is active
    Copying,      // copying allowed by the document's security
    Printing,     // printing allowed
    Undo,         // the history can step back
    Redo,         // the history can step forward
    Unavailable,  // a later part of the system; refused with "not available in this build"
};

struct CommandSpec {
    std::string_view id;
    std::string_view label;
    std::string_view menu; // "File", "Edit", "View", "Window", "Help"; empty: not in a menu
    Enabling enabling = Enabling::Always;
    std::optional<Shortcut> shortcut;
    bool while_typing = true;
};

std::span<const CommandSpec> table();
const CommandSpec* command(std::string_view id);

// "Ctrl+Shift+S": words for the modifiers, then the key's label.
std::string shortcut_label(const Shortcut& s);

// The menus in their order on the menu bar.
std::span<const std::string_view> menu_names();

} // namespace quillery::ui::commands
