// The orders in which page-text arrangement puts glyphs, segments, rows,
// blocks, columns and flows. Each function sorts its list in place.
//
// Float keys compare by the IEEE 754 total order (-NaN < -inf < ... < -0 < +0
// < ... < +inf < +NaN), so every sort is a total order whatever the
// coordinates, NaN and infinities included, and -0 comes before +0. Integer
// keys (positions, ranks) compare numerically.
//
// "Stable" orderings keep the input order of elements with equal keys, also
// where they run in descending direction. Orderings over positions look the
// record up in their table at each comparison; a position with no record in
// the table has the key +0.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "text/records.hpp"

namespace quillery::text {

// Float order -------------------------------------------------------------

// The float's bits as a signed integer whose order is the IEEE 754 total order.
std::int32_t total_order_key(float value);

inline bool total_less(float a, float b) {
    return total_order_key(a) < total_order_key(b);
}

// Ascending by total order: the line heights of a page, the gaps between
// glyphs of spaced text.
void sort_floats(std::span<float> values);

// Ascending numerically: the glyph positions collected over a group's rows,
// the glyph indices of a table cell.
void sort_positions(std::span<std::uint64_t> positions);

// Region lookups ------------------------------------------------------------

// Selection rectangles of one visual line: by x0, stable.
void sort_selection_rects(std::span<Box> rects);

// Whether a page reads right to left: more characters of bidirectional class
// AL or R than of class L (equal counts read left to right).
bool page_reads_right_to_left(std::u32string_view characters);

// Text columns of a page: by the box's x0, stable; descending on a page that
// reads right to left.
void sort_columns(std::span<TextColumn> columns, bool right_to_left);

// A visual line's height: bottom minus top, at least 0.1; NaN counts as 0.1.
float line_height(float top, float bottom);

// Sorts the heights and gives the element at index n / 2 (none when empty).
std::optional<float> median_line_height(std::span<float> heights);

// Flows ----------------------------------------------------------------------

// The smallest y0 among the boxes of the glyphs; positions beyond the table and
// NaN values are skipped; +inf when none is left.
float flow_top_edge(std::span<const std::uint64_t> glyphs, std::span<const TextGlyph> table);

// Direction flows (built in bucket order): by top edge, stable.
void sort_direction_flows(std::span<Flow> flows);

// The rank table over `glyph_count` device glyphs from direction flows already
// in their order: the n-th glyph met walking the flows and each flow's glyph
// list gets rank n; glyphs met in no flow keep the largest value.
std::vector<std::uint64_t> flow_rank_table(std::span<const Flow> ordered_flows,
                                           std::size_t glyph_count);

// A flow's rank: the smallest rank over its glyphs within the table, else the
// largest value.
std::uint64_t flow_rank(const Flow& flow, std::span<const std::uint64_t> ranks);

// Flows of oblique text: by rank, stable (the rank is walked at each
// comparison).
void sort_oblique_flows(std::span<Flow> flows, std::span<const std::uint64_t> ranks);

// Replacement spans: by start, stable.
void sort_replacement_spans(std::span<ReplacementSpan> spans);

// Table recovery ---------------------------------------------------------------

namespace vo_table {

// A glyph's vertical centre as table recovery computes it: y0 * 0.5 + y1 * 0.5.
float glyph_centre(const Box& box);

// All glyph positions of the page text: by centre, then position.
void sort_line_pass(std::span<std::uint64_t> positions, std::span<const TextGlyph> glyphs);

// The glyph positions of one visual line: by x0, then position.
void sort_line_glyphs(std::span<std::uint64_t> positions, std::span<const TextGlyph> glyphs);

// Row groups: by their smallest glyph index, stable.
void sort_row_groups(std::span<RowGroup> groups);

} // namespace vo_table

// Column text --------------------------------------------------------------------

// A block's vertical centre as column text computes it: (y0 + y1) * 0.5.
float block_centre(const Box& box);

// Whether a code point belongs to a right-to-left script range (Hebrew, Arabic,
// Syriac, Thaana, NKo and their presentation forms, and the right-to-left
// ranges of the supplementary planes).
bool is_right_to_left_code_point(char32_t c);

// Whether a band of blocks reads right to left: every block has a glyph whose
// text holds a right-to-left code point. A block position or glyph position
// without a record counts as one without; an empty band reads left to right.
bool band_is_right_to_left(std::span<const std::uint64_t> band, std::span<const TextColumn> blocks,
                           std::span<const TextGlyph> glyphs);

// Positions of the selection's blocks: by block centre, stable.
void sort_blocks(std::span<std::uint64_t> blocks_order, std::span<const TextColumn> blocks);

// Block positions of one band: by x0, stable; descending when right to left.
void sort_band(std::span<std::uint64_t> band, std::span<const TextColumn> blocks,
               bool right_to_left);

// Spaced text ----------------------------------------------------------------------

// Segment positions: by the segment box's y0, stable.
void sort_segments(std::span<std::uint64_t> positions, std::span<const Seg> segments);

// Glyph positions (into the glyph-reference list of spaced arrangement): by x0,
// then position. For glyphs with width in a segment of at most one such range,
// and for the glyphs of one row of a group.
void sort_glyphs_by_left(std::span<std::uint64_t> positions,
                         std::span<const TextGlyph* const> refs);

// Glyph positions of zero-width ranges: by x0, stable.
void sort_zero_width_glyphs(std::span<std::uint64_t> positions,
                            std::span<const TextGlyph* const> refs);

// The sweep over a segment's glyphs: by x0, then glyph position.
void sort_glyph_sweep(std::span<SweepGlyph> sweep, std::span<const TextGlyph* const> refs);

// Rows of a group and units of a segment: by left edge, then first content
// position.
void sort_rows(std::span<Row> rows);
void sort_units(std::span<Unit> units);

} // namespace quillery::text
