// Text drawing helpers: every visible string of the shared widgets is laid
// out and painted here, through the interface text layer (shaped, bidi
// ordered galleys painted into the draw list).
#pragma once

#include "widgets/tokens.hpp"

#include "gui_text/galley.hpp"

#include <imgui.h>

#include <limits>
#include <memory>
#include <string_view>

namespace quillery::widgets {

enum class Weight : std::uint8_t { Regular, Medium, Semibold };

struct TextStyle {
    float size = 13.0F;
    Weight weight = Weight::Regular;
};

// True for a code point of a right-to-left script.
bool is_rtl_char(char32_t c);
// True when the text holds a right-to-left character.
bool has_rtl(std::string_view utf8);

// One line (or wrapped at `wrap` points) of text; null without a text layer.
std::shared_ptr<const gui_text::Galley> layout_text(std::string_view text, TextStyle style,
                                                   Color32 color,
                                                   float wrap = std::numeric_limits<float>::infinity());
ImVec2 text_size(std::string_view text, TextStyle style);

enum class Align : std::uint8_t { LeftTop, LeftCenter, Center, RightCenter };

// Paints the text placed by `align` against the anchor point (for
// LeftCenter the anchor is the left end of the middle line, and so on);
// returns its rectangle.
struct TextBox {
    ImVec2 min, max;
};
TextBox draw_text(ImDrawList& list, ImVec2 anchor, std::string_view text, TextStyle style,
                  Color32 color, Align align = Align::LeftTop);

void paint_galley(ImDrawList& list, const gui_text::Galley& g, ImVec2 pos);

} // namespace quillery::widgets
