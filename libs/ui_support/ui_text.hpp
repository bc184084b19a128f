// The interface's text for widgets: which text system and atlas texture the
// widgets of this library draw with, and the one call through which they
// paint a galley (it applies the right-to-left rewrap step).
//
// The shell sets the current UiText once per frame, before any widget runs:
//   ui_support::UiText ui{&text_system, atlas_texture.id()};
//   ui_support::set_current_ui_text(&ui);
//   ui_support::install_rtl_wrap(ui, i18n::current().rtl());
#pragma once

#include <memory>
#include <vector>

#include <imgui.h>

#include "gui_text/imgui_paint.hpp"
#include "gui_text/text_system.hpp"

namespace quillery::ui_support {

// Font sizes of the interface's text styles (points).
struct TextStyles {
    float small = 11.0F;
    float body = 13.0F;
    float button = 13.0F;
    float heading = 18.0F;
};

struct UiText {
    gui_text::TextSystem* system = nullptr;
    ImTextureID atlas_texture{};
    TextStyles styles;
    // The right-to-left rewrap step (installed per frame from the language).
    bool rtl_wrap_installed = false;
    bool rtl_wrap = false;
};

void set_current_ui_text(UiText* ui);
// The current UiText; widgets require one (set by the shell each frame).
UiText& current_ui_text();
bool has_ui_text();

// One painted text: a galley at a position, with its paint options.
struct TextShape {
    gui_text::Vec2 pos;
    std::shared_ptr<const gui_text::Galley> galley;
    gui_text::PaintOptions options;
    float angle = 0.0F;
};

// Paints a text shape into a draw list through the rewrap step.
void paint_text(ImDrawList& list, const TextShape& shape);
void paint_text(ImDrawList& list, gui_text::Vec2 pos, std::shared_ptr<const gui_text::Galley> galley,
                gui_text::PaintOptions options = {});

inline gui_text::Color32 from_imgui(ImU32 c) {
    return gui_text::Color32::rgba(static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
                                   static_cast<std::uint8_t>((c >> 16) & 0xFF),
                                   static_cast<std::uint8_t>((c >> 24) & 0xFF));
}
inline gui_text::Color32 from_imgui(const ImVec4& c) { return from_imgui(ImGui::ColorConvertFloat4ToU32(c)); }

} // namespace quillery::ui_support
