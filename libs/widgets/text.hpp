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

// Read-only text over the available width of the current layout, wrapped
// (or on one elided row with `truncate`); text holding a right-to-left
// character is laid out bidirectionally, its rows ordered and aligned by
// their own direction. Reported as a label; returns the area taken.
TextBox wrapped_text(std::string_view text, TextStyle style, Color32 color, bool truncate = false);

// One line at a start edge, elided with "…" to `max_width` (at most the
// first 160 characters are tried); in a right-to-left interface the start is
// mirrored across the area [area_x0, area_x1] and the text ends there.
// Returns the painted rectangle (empty when nothing fits).
TextBox paint_left(ImDrawList& list, std::string_view text, TextStyle style, Color32 color,
                   float start_x, float centre_y, float max_width, float area_x0, float area_x1);

// The small upper-case heading above a group of settings.
void section_title(std::string_view english_label);

} // namespace quillery::widgets
