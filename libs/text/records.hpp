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
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/search_cache.hpp"

namespace quillery::text {

// x0, y0, x1, y1: left, top, right, bottom.
struct Box {
    float x0 = 0;
    float y0 = 0;
    float x1 = 0;
    float y1 = 0;
};

struct Point2 {
    float x = 0;
    float y = 0;
    bool operator==(const Point2&) const = default;
};

// The em box of a glyph: corners start-bottom, end-bottom, end-top,
// start-top, "start" and "end" taken along the reading direction.
using Quad = std::array<Point2, 4>;

// One glyph of the page text.
struct TextGlyph {
    std::string text; // UTF-8; empty for a joiner or a glyph merged into a neighbour
    Box rect;         // axis-aligned bounds of `quad`
    Quad quad{};
    Point2 dir{1, 0}; // unit reading direction in page space
};

// The text device's record of a glyph.
struct CapturedGlyph {
    // Quarter turns of the reading direction, clockwise in page space:
    // 0 rightwards, 1 downwards, 2 leftwards, 3 upwards.
    std::uint8_t rotation = 0;
    std::array<double, 2> dir64{1, 0};
    TextGlyph glyph;
};

// An ActualText span merged into one glyph.
struct Replaced {
    std::optional<std::size_t> glyph; // position of the merged glyph; none: nothing added
    std::string text;
    std::vector<std::pair<std::string, Box>> drawn; // visible glyphs drawn inside the span
};

// Space width of a glyph's font and the character spacing at it, page units;
// both 0 when unknown.
struct Spacing {
    float space = 0;
    float char_spacing = 0;
};

// A half-open range of glyph positions.
struct GlyphRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool operator==(const GlyphRange&) const = default;
};

// The page's text in reading order. Flags are 0 or 1.
struct PageText {
    std::vector<TextGlyph> glyphs;
    std::vector<std::uint32_t> lines;        // line id per glyph; a line's glyphs are consecutive
    std::vector<std::uint8_t> space_before;  // a space separates it from the previous glyph of the line
    std::vector<std::uint8_t> tab_before;    // empty, or one flag per glyph
    float width = 0;
    float height = 0;
    bool garbled = false;  // native text partly unmapped or garbled
    bool ocr_only = false; // taken from the page's OCR layer
    // The folded search text, filled on the first search; copies share it.
    SearchCache search;

    // The text of glyphs [start, end): a line feed between lines, else a tab,
    // else a space as the flags say.
    std::string text(std::size_t start, std::size_t end) const;
    std::string text() const { return text(0, glyphs.size()); }

    // The glyph ranges of the query's occurrences, in text order, at most
    // `limit`: page and query compared in their search form, so that Arabic
    // letter variants, digits, tatweel and, unless asked to match, diacritics
    // and case do not matter. Matches never overlap.
    std::vector<GlyphRange> find_opts_diacritics_limited(std::string_view query, bool match_case,
                                                         bool whole_words, bool match_diacritics,
                                                         std::size_t limit) const;
};

// Positions (glyph, segment or line indices, by the operation that builds it)
// and the box they cover.
struct TextColumn {
    std::vector<std::uint64_t> positions;
    Box box;
};

// An arranged run of page text: positions in the glyph list it was made
// from, in reading order, with line numbers and space flags, and the run's
// top edge in page space (see flow_top_edge).
struct Flow {
    std::vector<std::uint64_t> order;
    std::vector<std::uint32_t> lines;
    std::vector<std::uint8_t> space_before;
    float top = std::numeric_limits<float>::infinity();
    bool axis_aligned = true;
    std::uint8_t quadrant = 0;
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
