// Widgets and blocks of widgets that mirror in a right-to-left interface.
// Each reads the current language's direction every time it runs, so a
// language switch takes effect on the next frame.
//
//   scope(contents)        a right-aligned column in a right-to-left interface
//   grid(...)              a table, in a left-aligned column when right to left
//   reading_grid(...)      a table in a box of remembered width, aligned to the
//                          reading side
//   disclosure(...)        a collapsible section whose chevron moves to the right
//   menu_button(...)       a menu whose contents run through scope
//   card_subtitle(...)     up to three display-text pieces on two right-aligned lines
//   toggle(...)            check box and radio button with the box after the label
//   branded_about(...)     About contents drawn for either direction
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui_support/about.hpp"

namespace quillery::ui_support {

bool interface_rtl();
// Whether the innermost scope is a right-aligned column (widgets of this
// library then stand at the right edge).
bool right_aligned_column();

void scope(const std::function<void()>& contents);
// A table of `columns` columns; `cells` fills the rows (ImGui table calls).
void grid(std::string_view id, int columns, const std::function<void()>& cells);
// Returns true when the measured width differs from the width used, so the
// caller asks for another frame.
bool reading_grid(std::string_view id, int columns, const std::function<void()>& rows);
void disclosure(std::string_view title, const std::function<void()>& body);
bool menu_button(std::string_view label, const std::function<void()>& contents);

struct SubtitleLines {
    std::vector<std::string> lines; // at most two
    bool truncated = false;
};
// The line filling of card_subtitle: pieces are display text (a later piece
// stands to the left of an earlier one); at most the first three are used.
SubtitleLines subtitle_lines(const std::vector<std::string>& pieces, float width,
                             const std::function<float(std::string_view)>& measure);
bool card_subtitle(const std::vector<std::string>& pieces, gui_text::Rect rect, const gui_text::FontId& font,
                   gui_text::Color32 color);

bool toggle(bool& value, std::string_view label, bool radio);

AboutAction branded_about(const About& about, bool english);

// Sets the right-aligned-column flag for a block (used by scope).
class RightAlignedColumn {
public:
    RightAlignedColumn();
    ~RightAlignedColumn();
    RightAlignedColumn(const RightAlignedColumn&) = delete;
    RightAlignedColumn& operator=(const RightAlignedColumn&) = delete;
};

} // namespace quillery::ui_support
