// Logical (reading) order of a line laid out in visual order that holds
// right-to-left script: combining marks ride on their base glyphs, one probe
// character per base goes through the Unicode bidirectional algorithm with an
// explicitly chosen paragraph level, and repairs put right what extracted
// glyphs get wrong (marks splitting a word, a space drawn over the next
// letter, dates, parentheses, a space after a left-to-right word, spaces where
// the texts already meet at whitespace).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "text/records.hpp"

namespace quillery::text {

// Reorders `order` (indices into `glyphs`, visual left to right) and its
// `space_before` flags in place into logical order. Arrays of different
// lengths are left alone.
void logical_order(std::span<const TextGlyph* const> glyphs, std::span<std::size_t> order,
                   std::span<std::uint8_t> space_before);

// More characters of bidi class R or AL than of class L.
bool rtl_base(std::string_view text);

// `prev` ends with whitespace or `next` begins with it.
bool source_separator(std::string_view prev, std::string_view next);

} // namespace quillery::text
