// Labels and buttons for short texts that mix Arabic with Latin letters and
// digits, on screens that place their text themselves (About, licences,
// splash). The text is cut into pieces (runs of one direction, single spaces,
// script changes inside right-to-left runs); every piece is laid out as its
// own one-row galley, lines break only between pieces, and each line's pieces
// are put in visual order. Texts are always given in logical order.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui_support/ui_text.hpp"

namespace quillery::ui_support::bidi {

struct Piece {
    std::string text;
    bool rtl = false;
    bool space = false;
    bool operator==(const Piece&) const = default;
};

// Only the Arabic ranges are strong right to left here.
bool is_arabic_script(char32_t c);
std::vector<Piece> pieces(std::string_view text, bool rtl);
std::vector<std::size_t> visual_order(const std::vector<Piece>& pieces, bool rtl);
std::string visual_string(std::string_view text, bool rtl);

enum class Align { Left, Center, Right };

struct Line {
    std::vector<std::pair<std::shared_ptr<const gui_text::Galley>, float>> items;
    float width = 0.0F;
    float height = 0.0F;
};

struct BidiLayout {
    std::vector<Line> lines;
    gui_text::Vec2 size;

    static BidiLayout create(gui_text::TextSystem& text, std::string_view s, bool rtl,
                             const gui_text::FontId& font, float max_width);
    void paint(ImDrawList& list, gui_text::Rect rect, Align align, gui_text::Color32 color) const;
};

void paint_centered(ImDrawList& list, std::string_view text, bool rtl, const gui_text::FontId& font,
                    gui_text::Color32 color, gui_text::Vec2 centre);

enum class LabelTone { Normal, Strong, Weak };

struct ButtonKind {
    enum class Look { Toggle, Standard, Accent };
    Look look = Look::Standard;
    bool selected = false;
};

struct Response {
    bool clicked = false;
    bool hovered = false;
    bool held = false;
    gui_text::Rect rect;
};

Response label(std::string_view text, bool rtl, const gui_text::FontId& font, LabelTone tone, Align align);
Response button(std::string_view text, bool rtl, ButtonKind kind, gui_text::Vec2 min_size);

// The colour of a tone in the current ImGui style.
gui_text::Color32 tone_color(LabelTone tone);

} // namespace quillery::ui_support::bidi
