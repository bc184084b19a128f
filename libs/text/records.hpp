// The records of page text that its arrangement puts in order: glyphs,
// columns, flows, segments, the rows and units of overlapping glyph ranges,
// replacement spans and the rows of table recovery.
//
// Coordinates are page space: page units, origin at the top-left corner of the
// page as displayed (rotation applied), x to the right and y downward.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace quillery::text {

// x0, y0, x1, y1: left, top, right, bottom.
struct Box {
    float x0 = 0;
    float y0 = 0;
    float x1 = 0;
    float y1 = 0;
};

// One glyph of the page text.
struct TextGlyph {
    std::string text; // UTF-8
    Box box;
};

// Positions (glyph, segment or line indices, by the operation that builds it)
// and the box they cover.
struct TextColumn {
    std::vector<std::uint64_t> positions;
    Box box;
};

// An arranged run of page text: positions in the text device's glyph list and
// the run's top edge (see flow_top_edge).
struct Flow {
    std::vector<std::uint64_t> glyphs;
    float top = std::numeric_limits<float>::infinity();
};

// A half-open range of glyph positions.
struct GlyphRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// A segment of glyphs while spaced text is arranged.
struct Seg {
    GlyphRange glyphs;
    Box box;
    std::vector<GlyphRange> extra; // `SegExtra`: further glyph ranges of the segment
    float size = 0;
};

// One glyph range of a group of horizontally overlapping ranges.
struct Row {
    std::uint64_t start = 0; // in the shared buffer of sorted positions
    std::uint64_t end = 0;
    std::uint64_t first_content = 0; // first glyph position of the range
    std::uint64_t left_most = 0;     // position of its left-most glyph
    float left = 0;                  // smallest x0 of its glyphs
    float right = 0;                 // largest x1 of its glyphs
};

// One placement unit: a glyph of a range that overlaps no other range, or a
// whole group of overlapping ranges.
struct Unit {
    std::uint64_t start = 0; // in the shared buffer of sorted positions
    std::uint64_t end = 0;
    std::uint64_t first_content = 0;
    float left = 0;
};

// One glyph of the sweep over a segment's ranges: its position and the
// ordinal of the range it belongs to.
struct SweepGlyph {
    std::uint64_t glyph = 0;
    std::uint64_t range = 0;
};

// Glyphs covered by a replacement text: positions start..end in the text
// device's glyph list and the index of the replacement record.
struct ReplacementSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t record = 0;
};

namespace vo_table {

// A visual line of table recovery.
struct Row {
    std::vector<std::uint64_t> glyphs;             // indices of the page text's glyphs
    std::vector<std::vector<std::uint64_t>> cells; // glyph indices of each cell
    float centre = 0;
    float height = 0;
};

// A glyph index with the two flags table recovery keeps for it.
struct RowEntry {
    std::uint64_t glyph = 0;
    std::array<bool, 2> flags{};
};

// A group of visual lines; `first` is the smallest glyph index among its
// entries, the largest value while it has none.
struct RowGroup {
    std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
    std::vector<RowEntry> entries;

    void add(RowEntry entry) {
        if (entry.glyph < first) first = entry.glyph;
        entries.push_back(entry);
    }
};

} // namespace vo_table

} // namespace quillery::text
