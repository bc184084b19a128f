#include "text/orderings.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace quillery::text {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kNegNaN = -std::numeric_limits<float>::quiet_NaN();

TextGlyph glyph(float x0, float y0, float x1, float y1, std::string text = "a") {
    return TextGlyph{std::move(text), Box{x0, y0, x1, y1}, {}, {1, 0}};
}

TextColumn column(float x0, float y0 = 0, float y1 = 10,
                  std::vector<std::uint64_t> positions = {}) {
    return TextColumn{std::move(positions), Box{x0, y0, x0 + 5, y1}};
}

TEST(TextFloatOrder, TotalOrderOfSpecialValues) {
    const float denorm = std::numeric_limits<float>::denorm_min();
    const float ascending[] = {kNegNaN, -kInf,  -3.5f, -denorm, -0.0f,
                               0.0f,    denorm, 1.0f,  kInf,    kNaN};
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(total_less(ascending[i], ascending[i + 1]));
        EXPECT_FALSE(total_less(ascending[i + 1], ascending[i]));
    }
    // NaNs are equal only bit for bit.
    const float other_nan = std::bit_cast<float>(std::bit_cast<std::uint32_t>(kNaN) | 1u);
    EXPECT_TRUE(total_less(kNaN, other_nan));
    EXPECT_FALSE(total_less(kNaN, kNaN));
    EXPECT_EQ(total_order_key(kNaN), total_order_key(kNaN));
}

TEST(TextFloatOrder, ValueListsAscend) {
    std::vector<float> v = {kNaN, 2, 0.0f, -0.0f, -kInf, kInf, kNegNaN};
    sort_floats(v);
    EXPECT_TRUE(std::isnan(v[0]) && std::signbit(v[0]));
    EXPECT_EQ(v[1], -kInf);
    EXPECT_TRUE(v[2] == 0 && std::signbit(v[2]));
    EXPECT_TRUE(v[3] == 0 && !std::signbit(v[3]));
    EXPECT_EQ(v[4], 2);
    EXPECT_EQ(v[5], kInf);
    EXPECT_TRUE(std::isnan(v[6]) && !std::signbit(v[6]));

    std::vector<std::uint64_t> p = {5, std::numeric_limits<std::uint64_t>::max(), 0, 3};
    sort_positions(p);
    EXPECT_EQ(p, (std::vector<std::uint64_t>{0, 3, 5, std::numeric_limits<std::uint64_t>::max()}));
}

TEST(TextRegions, SelectionRectsByLeftEdgeKeepingPositionOrder) {
    std::vector<Box> rects = {{+0.0f, 1, 2, 3}, {5, 0, 6, 1}, {-0.0f, 2, 3, 4}, {5, 9, 9, 9}};
    sort_selection_rects(rects);
    // -0 before +0, although it came later; the two at 5 keep their order.
    EXPECT_TRUE(std::signbit(rects[0].x0));
    EXPECT_FALSE(std::signbit(rects[1].x0));
    EXPECT_EQ(rects[2].y0, 0);
    EXPECT_EQ(rects[3].y0, 9);
}

TEST(TextRegions, ColumnsLeftToRightOrRightToLeft) {
    // Tag each column by its y1 to follow it.
    std::vector<TextColumn> columns = {column(10, 0, 1), column(kNaN, 0, 2), column(-3, 0, 3),
                                       column(10, 0, 4), column(kInf, 0, 5)};
    auto order = [](const std::vector<TextColumn>& cs) {
        std::vector<float> tags;
        for (const auto& c : cs) tags.push_back(c.box.y1);
        return tags;
    };
    auto ltr = columns;
    sort_columns(ltr, false);
    EXPECT_EQ(order(ltr), (std::vector<float>{3, 1, 4, 5, 2})); // NaN after +inf
    auto rtl = columns;
    sort_columns(rtl, true);
    EXPECT_EQ(order(rtl), (std::vector<float>{2, 5, 1, 4, 3})); // NaN first; equal x0 not reversed
}

TEST(TextRegions, PageDirectionCountsStrongLetters) {
    struct Case {
        std::u32string text;
        bool right_to_left;
    };
    const Case cases[] = {
        {U"", false},
        {U"ab\u05D0\u0627", false},           // two L, one R, one AL: equal counts
        {U"a\u05D0\u0627", true},             // R and AL outnumber L
        {U"123 \u0660\u0661 a\u05D0", false}, // digits and spaces count for neither
        {U"\u0627\u0628 1", true},
        {U"\U00010900", true}, // Phoenician, class R
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(page_reads_right_to_left(c.text), c.right_to_left);
    }
}

TEST(TextRegions, LineHeightsAndTheirMedian) {
    EXPECT_FLOAT_EQ(line_height(10, 22), 12);
    EXPECT_FLOAT_EQ(line_height(10, 10), 0.1f);
    EXPECT_FLOAT_EQ(line_height(10, 5), 0.1f);
    EXPECT_FLOAT_EQ(line_height(kNaN, 5), 0.1f);
    EXPECT_FLOAT_EQ(line_height(-kInf, kInf), kInf);
    std::vector<float> heights = {12, 3, kInf, 7};
    EXPECT_EQ(median_line_height(heights), 12.0f); // index 4 / 2 of 3, 7, 12, inf
    std::vector<float> none;
    EXPECT_FALSE(median_line_height(none));
}

TEST(TextFlows, TopEdgeSkipsNaNAndMissingGlyphs) {
    const std::vector<TextGlyph> table = {glyph(0, 30, 1, 40), glyph(0, kNaN, 1, 40),
                                          glyph(0, 20, 1, 40), glyph(0, +0.0f, 1, 1),
                                          glyph(0, -0.0f, 1, 1)};
    EXPECT_EQ(flow_top_edge(std::vector<std::uint64_t>{0, 1, 2, 99}, table), 20);
    EXPECT_EQ(flow_top_edge(std::vector<std::uint64_t>{1, 99}, table), kInf);
    EXPECT_EQ(flow_top_edge({}, table), kInf);
    EXPECT_TRUE(std::signbit(flow_top_edge(std::vector<std::uint64_t>{3, 4}, table)));
}

Flow flow(std::vector<std::uint64_t> order, float top) {
    Flow f;
    f.order = std::move(order);
    f.top = top;
    return f;
}

TEST(TextFlows, DirectionFlowsByTopEdgeKeepingBucketOrder) {
    // Buckets 0 to 3 in order; buckets 0 and 2 share their top edge.
    std::vector<Flow> flows = {flow({0}, 50), flow({1}, 10), flow({2}, 50), flow({3}, -0.0f)};
    sort_direction_flows(flows);
    std::vector<std::uint64_t> order;
    for (const Flow& f : flows) order.push_back(f.order[0]);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{3, 1, 0, 2}));
}

TEST(TextFlows, ObliqueFlowsByRank) {
    // Direction flows, already ordered, over six of eight device glyphs.
    const std::vector<Flow> direction = {flow({4, 5}, 0), flow({0, 2, 1}, 10), flow({3}, 20)};
    const auto ranks = flow_rank_table(direction, 8);
    EXPECT_EQ(ranks, (std::vector<std::uint64_t>{2, 4, 3, 5, 0, 1, UINT64_MAX, UINT64_MAX}));

    std::vector<Flow> oblique = {
        flow({6}, 0),     // no rank: after all ranked flows
        flow({3, 2}, 0),  // rank 3
        flow({7, 99}, 1), // no rank either, keeps its place after the first unranked
        flow({1, 5}, 0),  // rank 1
        flow({}, 2),      // empty: no rank
    };
    EXPECT_EQ(flow_rank(oblique[1], ranks), 3u);
    EXPECT_EQ(flow_rank(oblique[2], ranks), UINT64_MAX);
    sort_oblique_flows(oblique, ranks);
    EXPECT_EQ(oblique[0].order, (std::vector<std::uint64_t>{1, 5}));
    EXPECT_EQ(oblique[1].order, (std::vector<std::uint64_t>{3, 2}));
    EXPECT_EQ(oblique[2].order, (std::vector<std::uint64_t>{6}));
    EXPECT_EQ(oblique[3].order, (std::vector<std::uint64_t>{7, 99}));
    EXPECT_TRUE(oblique[4].order.empty());
}

TEST(TextFlows, ReplacementSpansByStartKeepingRecordOrder) {
    std::vector<ReplacementSpan> spans = {{5, 9, 0}, {2, 3, 1}, {5, 6, 2}, {2, 8, 3}};
    sort_replacement_spans(spans);
    std::vector<std::uint64_t> records;
    for (const auto& s : spans) records.push_back(s.record);
    EXPECT_EQ(records, (std::vector<std::uint64_t>{1, 3, 0, 2}));
}

TEST(TextTableRows, LinePassByCentreThenIndex) {
    const std::vector<TextGlyph> glyphs = {
        glyph(0, 10, 1, 20),                           // centre 15
        glyph(0, 5, 1, 15),                            // centre 10
        glyph(0, 12, 1, 18),                           // centre 15: ties with 0, index decides
        glyph(0, 3e38f, 1, 3e38f),                     // halves first: no overflow
        glyph(0, kNaN, 1, 1),      glyph(0, -1, 1, 1), // centre +0
        glyph(0, -1, 1, 0.0f),                         // centre -0.5
    };
    auto positions = std::vector<std::uint64_t>{4, 3, 2, 1, 0, 7, 5, 6};
    vo_table::sort_line_pass(positions, glyphs);
    // 7 has no glyph: key +0, after 5 (also +0) by index.
    EXPECT_EQ(positions, (std::vector<std::uint64_t>{6, 5, 7, 1, 0, 2, 3, 4}));
    EXPECT_EQ(vo_table::glyph_centre(glyphs[3].rect), 3e38f);
    EXPECT_EQ(block_centre(glyphs[3].rect), kInf);
}

TEST(TextTableRows, LineGlyphsByLeftEdgeThenIndexAndGroupsByFirstGlyph) {
    const std::vector<TextGlyph> glyphs = {glyph(7, 0, 8, 1), glyph(3, 0, 4, 1), glyph(7, 0, 9, 1),
                                           glyph(-0.0f, 0, 1, 1)};
    auto line = std::vector<std::uint64_t>{2, 0, 1, 3, 9};
    vo_table::sort_line_glyphs(line, glyphs);
    EXPECT_EQ(line, (std::vector<std::uint64_t>{3, 9, 1, 0, 2}));

    std::vector<vo_table::RowGroup> groups(4);
    groups[0].add({8, {}});
    groups[0].add({4, {}});
    groups[2].add({4, {true, false}});
    groups[3].add({2, {}});
    // groups[1] has no entries and goes last.
    vo_table::sort_row_groups(groups);
    EXPECT_EQ(groups[0].first, 2u);
    EXPECT_EQ(groups[1].entries.size(), 2u); // the first group with index 4
    EXPECT_TRUE(groups[2].entries[0].flags[0]);
    EXPECT_TRUE(groups[3].entries.empty());
}

TEST(TextColumnText, BandDirection) {
    const std::vector<TextGlyph> glyphs = {glyph(0, 0, 1, 1, "\xD8\xA8"), // Arabic beh
                                           glyph(0, 0, 1, 1, "x"),
                                           glyph(0, 0, 1, 1, "1\xD7\x90"),    // "1" and alef
                                           glyph(0, 0, 1, 1, "\xEF\xBB\xBB"), // U+FEFB ligature
                                           glyph(0, 0, 1, 1, "\xF0\x9E\xA4\x80")}; // U+1E900 Adlam
    const std::vector<TextColumn> blocks = {
        column(0, 0, 1, {0, 1}),                           // Arabic with Latin
        column(0, 0, 1, {1}),                              // Latin only
        column(0, 0, 1, {2, 3}), column(0, 0, 1, {}),      // no glyphs
        column(0, 0, 1, {4, 1}), column(0, 0, 1, {1, 77}), // a glyph position without a record
    };
    struct Case {
        std::vector<std::uint64_t> band;
        bool right_to_left;
    };
    const Case cases[] = {
        {{0, 2}, true}, {{0, 1, 2}, false}, {{0, 3}, false},
        {{4}, true},    {{5}, false},       {{0, 42}, false}, // a block position without a record
        {{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.band.size());
        EXPECT_EQ(band_is_right_to_left(c.band, blocks, glyphs), c.right_to_left);
    }
    EXPECT_TRUE(is_right_to_left_code_point(0x0590));
    EXPECT_TRUE(is_right_to_left_code_point(0x08FF));
    EXPECT_FALSE(is_right_to_left_code_point(0x0900));
    EXPECT_FALSE(is_right_to_left_code_point(0xFB1C));
    EXPECT_TRUE(is_right_to_left_code_point(0xFB1D));
    EXPECT_FALSE(is_right_to_left_code_point(0xFE6F));
    EXPECT_TRUE(is_right_to_left_code_point(0x10FFF));
    EXPECT_FALSE(is_right_to_left_code_point(0x11000));
    EXPECT_TRUE(is_right_to_left_code_point(0x1EFFF));
    EXPECT_FALSE(is_right_to_left_code_point(0x1F000));
}

TEST(TextColumnText, BlocksByCentreAndBandsByLeftEdge) {
    const std::vector<TextColumn> blocks = {
        column(20, 0, 10),  // centre 5
        column(5, 2, 8),    // centre 5
        column(20, -4, 2),  // centre -1
        column(kNaN, 0, 0), // centre 0
    };
    auto order = std::vector<std::uint64_t>{0, 1, 2, 3, 9};
    sort_blocks(order, blocks);
    // 9 has no block: key +0, like block 3, and keeps its place after it.
    EXPECT_EQ(order, (std::vector<std::uint64_t>{2, 3, 9, 0, 1}));

    auto band = std::vector<std::uint64_t>{0, 1, 2, 3};
    sort_band(band, blocks, false);
    EXPECT_EQ(band, (std::vector<std::uint64_t>{1, 0, 2, 3}));
    band = {0, 1, 2, 3};
    sort_band(band, blocks, true);
    EXPECT_EQ(band, (std::vector<std::uint64_t>{3, 0, 2, 1})); // NaN first, equal x0 unreversed
}

TEST(TextSpaced, SegmentsAndGlyphs) {
    std::vector<Seg> segs(3);
    segs[0].box = {0, 5, 1, 6};
    segs[1].box = {0, -0.0f, 1, 6};
    segs[2].box = {0, 5, 1, 6};
    auto seg_order = std::vector<std::uint64_t>{0, 1, 2};
    sort_segments(seg_order, segs);
    EXPECT_EQ(seg_order, (std::vector<std::uint64_t>{1, 0, 2}));

    const std::vector<TextGlyph> store = {glyph(4, 0, 5, 1), glyph(1, 0, 2, 1), glyph(4, 0, 4, 1),
                                          glyph(+0.0f, 0, 1, 1), glyph(-0.0f, 0, 0, 1)};
    std::vector<const TextGlyph*> refs;
    for (const auto& g : store) refs.push_back(&g);

    auto with_width = std::vector<std::uint64_t>{2, 0, 1, 3, 4};
    sort_glyphs_by_left(with_width, refs);
    EXPECT_EQ(with_width, (std::vector<std::uint64_t>{4, 3, 1, 0, 2}));

    // Zero-width glyphs keep range order among equal x0.
    auto zero_width = std::vector<std::uint64_t>{2, 1, 0};
    sort_zero_width_glyphs(zero_width, refs);
    EXPECT_EQ(zero_width, (std::vector<std::uint64_t>{1, 2, 0}));

    std::vector<SweepGlyph> sweep = {{2, 0}, {0, 1}, {1, 1}, {4, 2}};
    sort_glyph_sweep(sweep, refs);
    EXPECT_EQ(sweep[0].glyph, 4u);
    EXPECT_EQ(sweep[1].glyph, 1u);
    EXPECT_EQ(sweep[2].glyph, 0u);
    EXPECT_EQ(sweep[3].glyph, 2u);
}

TEST(TextSpaced, RowsAndUnitsByLeftEdgeThenFirstContent) {
    std::vector<Row> rows(4);
    rows[0].left = 3, rows[0].first_content = 9;
    rows[1].left = 3, rows[1].first_content = 2;
    rows[2].left = kNaN, rows[2].first_content = 0;
    rows[3].left = -0.0f, rows[3].first_content = 50;
    sort_rows(rows);
    EXPECT_EQ(rows[0].first_content, 50u);
    EXPECT_EQ(rows[1].first_content, 2u);
    EXPECT_EQ(rows[2].first_content, 9u);
    EXPECT_EQ(rows[3].first_content, 0u);

    std::vector<Unit> units(3);
    units[0].left = 1, units[0].first_content = 7;
    units[1].left = 1, units[1].first_content = 4;
    units[2].left = -kInf, units[2].first_content = 8;
    sort_units(units);
    EXPECT_EQ(units[0].first_content, 8u);
    EXPECT_EQ(units[1].first_content, 4u);
    EXPECT_EQ(units[2].first_content, 7u);
}

TEST(TextOrderings, EmptyAndSingleListsUnchanged) {
    const std::vector<TextGlyph> glyphs = {glyph(1, 1, 2, 2)};
    std::vector<const TextGlyph*> refs = {&glyphs[0]};
    std::vector<std::uint64_t> none, one = {42};
    std::vector<TextColumn> columns = {column(3)};
    std::vector<Flow> flows = {flow({5}, kNaN)};
    for (bool rtl : {false, true}) {
        sort_columns({}, rtl);
        sort_columns(columns, rtl);
        sort_band(none, columns, rtl);
        sort_band(one, columns, rtl);
    }
    sort_blocks(none, columns);
    sort_blocks(one, columns);
    sort_segments(one, {});
    vo_table::sort_line_pass(one, glyphs);
    vo_table::sort_line_glyphs(none, glyphs);
    sort_glyphs_by_left(one, refs);
    sort_zero_width_glyphs(none, refs);
    sort_direction_flows(flows);
    sort_oblique_flows(flows, {});
    sort_direction_flows({});
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(one, (std::vector<std::uint64_t>{42}));
    EXPECT_EQ(columns[0].box.x0, 3);
    EXPECT_EQ(flows[0].order, (std::vector<std::uint64_t>{5}));
}

} // namespace
} // namespace quillery::text
