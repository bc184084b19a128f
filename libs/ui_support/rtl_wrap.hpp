// The right-to-left rewrap step. In a right-to-left interface, display text
// (i18n/bidi_display.hpp) reads from the end of the string; when a layout
// wraps it, the first row would show the end of the sentence. This step takes
// every painted text whose text is registered display text and that the
// layout wrapped, lays it out again line by line filling the lines from the
// end of the string, and paints one right-aligned (or centred) line per row
// where the old text stood. File names and user text are never registered and
// so never touched.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui_support/ui_text.hpp"

namespace quillery::ui_support {

// Installs the step for the frame (call every frame with the language's flag).
void install_rtl_wrap(UiText& ui, bool rtl);

// The shapes that stand in for `shape` (the shape itself when it is left alone).
std::vector<TextShape> rewrite(gui_text::TextSystem& text, const TextShape& shape);

// One galley per line, top to bottom, filling lines from the end of each paragraph.
std::vector<std::shared_ptr<const gui_text::Galley>>
rewrap(gui_text::TextSystem& text, const gui_text::TextFormat& format,
       const std::vector<std::string_view>& paragraphs, float wrap_width);

// The units of one paragraph that line filling never splits: a word holding
// right-to-left text, or a run of other words (split into words when the run
// is wider than the wrap width).
std::vector<std::string> units(std::string_view paragraph, float wrap_width,
                               const std::function<float(std::string_view)>& width);

} // namespace quillery::ui_support
