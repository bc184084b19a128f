// Display text for interface strings that hold right-to-left characters.
//
// Interface labels are laid out without reordering: characters go left to
// right in string order and the shaper draws each right-to-left sequence right
// to left. Display text is what such a layout needs: runs stand in
// left-to-right visual order as the Unicode bidirectional algorithm orders
// them, while every right-to-left sequence keeps its logical order so the
// shaper can join it. Text without right-to-left characters is never changed.
//
//   display_rtl  right-to-left paragraphs (every line), for interface texts of a
//                right-to-left interface; placeholders "{name}" and shortcut
//                spans move as one unit and stay intact
//   visual       left-to-right paragraphs, for file names and menu items
//   visual_auto  each paragraph from its first strong character, for user text
//
// All are pure functions: equal input gives equal output on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillery::i18n {

// The right-to-left test of display text (presentation forms up to U+FEFC).
bool is_rtl_char(char32_t c);
bool has_rtl(std::string_view text);
// The partner of a mirrored pair: () <> [] {} «»; any other character itself.
char32_t mirror_char(char32_t c);

std::string display_rtl(std::string_view text);
std::string visual(std::string_view text);
std::string visual_auto(std::string_view text);

// Appends the display form of every paragraph of `text` analysed at the forced
// paragraph level (0 left to right, 1 right to left).
void push_visual(std::string& out, std::string_view text, int paragraph_level);

// The byte ranges of the words (maximal runs of non-whitespace) of
// text[start, end); empty for a range that is not on character boundaries.
std::vector<std::pair<std::size_t, std::size_t>> words(std::string_view text, std::size_t start,
                                                       std::size_t end);

} // namespace quillery::i18n
