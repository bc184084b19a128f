// Shaping one row of text with a font program taken from a document (or the
// font catalogue), so that edited text keeps the document's own typeface even
// in scripts that need contextual forms. Embedded programs are often subsets:
// a subset that cannot shape the text is refused rather than drawing wrong
// letter forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "fonts/error.hpp"

namespace quillery::fonts {

// A row is at most this many bytes of UTF-8.
inline constexpr std::size_t MAX_SHAPED_ROW_BYTES = 0x40000;
// A row has fewer glyphs than this.
inline constexpr std::size_t MAX_SHAPED_ROW_GLYPHS = 65535;

struct ShapedGlyph {
    // The cluster's text on its first glyph in a run, empty on the others.
    std::string text;
    double x = 0; // em from the row's start: pen position plus the glyph's x offset
    double y = 0; // em
    std::uint32_t gid = 0;
    bool operator==(const ShapedGlyph&) const = default;
};

struct ShapedRun {
    std::vector<ShapedGlyph> glyphs; // visual order, left to right
    double advance = 0;              // em
};

// The row shaped with the program, in bidirectional visual order.
FontResult<ShapedRun> shape(base::ByteSpan program, std::string_view text);

// Whether the text needs contextual shaping or bidirectional handling:
// combining marks, Hebrew to Tibetan, Khmer, joiners and directional marks.
bool required(std::string_view text);

} // namespace quillery::fonts
