#include "ui/command_table.hpp"

#include <array>

namespace quillery::ui::commands {

namespace {
constexpr Shortcut cmd(std::string_view key) { return Shortcut{key, true, false, false}; }
constexpr Shortcut cmd_shift(std::string_view key) { return Shortcut{key, true, true, false}; }
constexpr Shortcut plain(std::string_view key) { return Shortcut{key, false, false, false}; }

// Until the engine's full command table is in this build, the interface
// carries the commands it can run itself; the others are listed so that menus
// and scripts see them, and refuse with a clear reason.
constexpr std::array kTable = {
    CommandSpec{"file.open", "Open…", "File", Enabling::Always, cmd("O")},
    CommandSpec{"file.close", "Close", "File", Enabling::Document, cmd("W")},
    CommandSpec{"file.save", "Save", "File", Enabling::Unavailable, cmd("S")},
    CommandSpec{"file.save_as", "Save As…", "File", Enabling::Unavailable, cmd_shift("S")},
    CommandSpec{"file.print", "Print…", "File", Enabling::Unavailable, cmd("P")},
    CommandSpec{"file.reveal", "Show in Folder", "File", Enabling::Document, std::nullopt},
    CommandSpec{"app.quit", "Quit", "File", Enabling::Always, cmd("Q")},
    CommandSpec{"edit.undo", "Undo", "Edit", Enabling::Undo, cmd("Z"), false},
    CommandSpec{"edit.redo", "Redo", "Edit", Enabling::Redo, cmd_shift("Z"), false},
    CommandSpec{"edit.copy", "Copy", "Edit", Enabling::Copying, cmd("C")},
    CommandSpec{"edit.copy_path", "Copy File Path", "Edit", Enabling::Document, std::nullopt},
    CommandSpec{"app.preferences", "Preferences…", "Edit", Enabling::Always, cmd("Comma")},
    CommandSpec{"view.zoom_in", "Zoom In", "View", Enabling::Document, cmd("Plus")},
    CommandSpec{"view.zoom_out", "Zoom Out", "View", Enabling::Document, cmd("Minus")},
    CommandSpec{"view.actual_size", "Actual Size", "View", Enabling::Document, cmd("Num0")},
    CommandSpec{"view.next_page", "Next Page", "View", Enabling::Document, plain("ArrowRight")},
    CommandSpec{"view.previous_page", "Previous Page", "View", Enabling::Document, plain("ArrowLeft")},
    CommandSpec{"view.first_page", "First Page", "View", Enabling::Document, plain("Home")},
    CommandSpec{"view.last_page", "Last Page", "View", Enabling::Document, plain("End")},
    CommandSpec{"view.next_tab", "Next Tab", "Window", Enabling::Always, Shortcut{"Tab", false, false, true}},
    CommandSpec{"view.previous_tab", "Previous Tab", "Window", Enabling::Always, Shortcut{"Tab", false, true, true}},
    CommandSpec{"view.find", "Find…", "Edit", Enabling::Unavailable, cmd("F")},
    CommandSpec{"app.command_palette", "Command Palette…", "Window", Enabling::Always, cmd_shift("P")},
    CommandSpec{"help.about", "About Velqo PDF", "Help", Enabling::Always, std::nullopt},
};

constexpr std::array<std::string_view, 5> kMenus = {"File", "Edit", "View", "Window", "Help"};

std::string key_label(std::string_view key) {
    if (key == "Plus") return "+";
    if (key == "Minus") return "-";
    if (key == "Comma") return ",";
    if (key == "ArrowRight") return "Right";
    if (key == "ArrowLeft") return "Left";
    if (key == "ArrowUp") return "Up";
    if (key == "ArrowDown") return "Down";
    if (key.starts_with("Num") && key.size() == 4) return std::string(key.substr(3));
    return std::string(key);
}
} // namespace

std::span<const CommandSpec> table() { return kTable; }

const CommandSpec* command(std::string_view id) {
    for (const auto& c : kTable)
        if (c.id == id) return &c;
    return nullptr;
}

std::string shortcut_label(const Shortcut& s) {
    std::string out;
    if (s.command || s.ctrl) out += "Ctrl+";
    if (s.shift) out += "Shift+";
    out += key_label(s.key);
    return out;
}

std::span<const std::string_view> menu_names() { return kMenus; }

} // namespace quillery::ui::commands
