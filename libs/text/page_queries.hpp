// What the rest of the system asks of an extracted page: the text of a glyph
// range, highlight rectangles of a range or of a set of glyphs, the glyph
// nearest to a point, the word around a glyph and the glyphs inside a
// rectangle. Positions are glyph indices in reading order.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "text/records.hpp"

namespace quillery::text {

// The text of glyphs [start, end): a line feed between lines, else a tab,
// else a space as the flags say.
std::string text_of(const PageText& page, std::size_t start, std::size_t end);

// Highlight rectangles of glyphs [start, end): one per visually contiguous
// piece of each line, so that no rectangle covers an unselected glyph.
std::vector<Box> line_rects(const PageText& page, std::size_t start, std::size_t end);

// Highlight rectangles of the glyphs (ascending); glyphs that are not
// consecutive never share a rectangle. Stops at the first index out of range.
std::vector<Box> glyph_rects(const PageText& page, std::span<const std::size_t> glyphs);

// The glyph containing the point (the one with the closer centre when
// several do), else the nearest, distance across lines counting three times
// as much as along them; none without glyphs.
std::optional<std::size_t> nearest(const PageText& page, float x, float y);

// First and last glyph (both included) of the word around glyph i: it ends
// at a space, a line change or a blank glyph; none past the glyphs.
std::optional<std::pair<std::size_t, std::size_t>> word_at(const PageText& page, std::size_t i);

// Glyphs whose box centre lies inside the rectangle of two opposite corners
// (given in either order), ascending; edges count as inside.
std::vector<std::size_t> glyphs_in(const PageText& page, float ax, float ay, float bx, float by);

} // namespace quillery::text
