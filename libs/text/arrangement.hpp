// Arrangement of one flow's glyphs (boxes already turned upright: text runs
// left to right along x, lines follow downwards along y) into reading order:
// duplicates dropped, glyphs joined into segments, segments into lines, lines
// into blocks, blocks put in reading order, and each line's glyph order and
// spaces decided (right-to-left lines in logical order).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "text/records.hpp"

namespace quillery::text {

struct Arranged {
    std::vector<std::size_t> order;         // positions of the input, reading order
    std::vector<std::uint32_t> lines;       // line number per entry, 0, 1, 2 ...
    std::vector<std::uint8_t> space_before; // per entry
};

// `spacing` has one entry per glyph (missing entries read as none).
Arranged arrange_spaced(std::span<const TextGlyph> glyphs, std::span<const Spacing> spacing);

// A line as the arrangement hands it to placement: its own glyph range and
// the ranges of the segments merged into it (positions in the kept list).
struct LineRuns {
    std::vector<GlyphRange> runs;
    float height = 0.1f;
};

struct Placement {
    std::vector<std::size_t> order;  // visual left-to-right order
    std::vector<std::size_t> breaks; // collision breaks, ascending
};

// Left-to-right order of a line's glyphs, keeping overlapping runs together.
Placement place_glyphs(std::span<const TextGlyph* const> kept, const LineRuns& line);

// Space flags of a placed line and, for right-to-left text, its logical
// order. `spacing` is indexed like `kept`.
void space_and_direction(std::span<const TextGlyph* const> kept,
                         std::span<const Spacing* const> spacing, std::vector<std::size_t>& order,
                         std::span<const std::size_t> breaks, float height,
                         std::vector<std::uint8_t>& flags);

} // namespace quillery::text
