// Mirrored menu entries, the open-source licences view and the About
// contents, each in an English left-to-right form and an Arabic right-to-left
// form (the few texts here are fixed in both languages).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui_support/bidi_widgets.hpp"

namespace quillery::ui_support {

// A menu entry's content: a row of parts.
struct MenuPart {
    enum class Kind { Text, Image, Spacer };
    Kind kind = Kind::Text;
    std::string text;
    bool weak = false;
    ImTextureID image{};
    gui_text::Vec2 image_size;
};
struct MenuItem {
    std::vector<MenuPart> parts;
    bool enabled = true;
    bool selected = false;
};

// A plain entry: its label text.
MenuItem menu_item_of(std::string_view label);
// Mirrors the entry: in a right-to-left interface the shortcut goes to the left
// edge and the content to the right edge.
MenuItem rtl_menu_item(MenuItem item, std::optional<std::string_view> shortcut, bool rtl);
// Draws the entry as a full-width row; true when clicked.
bool show_menu_item(const MenuItem& item, std::string_view id);

struct Licence {
    std::string title;
    std::string text;
};
// The text "Copy all" puts on the clipboard.
std::string licences_copy_text(const std::vector<Licence>& licences);
// The licence list's maximum height for a screen content height.
float licences_list_height(float screen_height);
void licences_view(const std::vector<Licence>& licences, bool english);

struct About {
    std::string name;
    std::string version;
    std::string edition;
    std::string tagline;
    std::string website;
    std::string legal;
};
enum class AboutAction { None = 0, OpenWebsite = 1, OpenLicences = 2 };

// The website shown without its leading "https://".
std::string website_label(std::string_view website);
AboutAction branded_about_contents(const About& about, bool english);

// A link in the link colour with its full address as hover text; true when clicked.
bool link(std::string_view shown, std::string_view hover);

namespace brand {
// The product icon, given by the home-screen side once it is loaded; without
// one the About contents start with the name.
void set_about_icon(ImTextureID icon, gui_text::Vec2 size);
void about_icon();
} // namespace brand

inline constexpr std::string_view LICENCES_EN = "Open-source licences";
inline constexpr std::string_view LICENCES_AR = "تراخيص البرمجيات مفتوحة المصدر";

} // namespace quillery::ui_support
