// Where a selection is visually contiguous: a line keeps its glyphs in
// logical order, so on a line that mixes directions consecutive indices need
// not be neighbours on the page. For each line a selection covers in part,
// the visual position of every selected glyph and the count of unselected
// glyphs before each visual position.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "text/records.hpp"

namespace quillery::text {

struct SelectionGeometry {
    // Selected glyph -> its position in its line's visual order (from the
    // line's start along its reading direction); lines covered in part only.
    std::unordered_map<std::size_t, std::size_t> visual_index;
    // Line id -> n + 1 counts: entry k is the number of unselected glyphs
    // among the first k of the line in visual order.
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> unselected_prefix;

    // Indices in any order, duplicates allowed; those past the glyphs or
    // line ids take no part.
    SelectionGeometry(const PageText& page, std::span<const std::size_t> selected);
};

} // namespace quillery::text
