#include <gtest/gtest.h>

#include "gui_text/galley.hpp"

namespace quillery::gui_text {
namespace {

// One glyph of width 10 at x; rtl glyphs have their caret before the
// character at their right edge.
Glyph glyph(char32_t c, float x, std::optional<bool> rtl) {
    Glyph g;
    g.chr = c;
    g.pos = {x, 10.0F};
    g.advance_width = 10.0F;
    g.line_height = 14.0F;
    if (rtl) {
        g.bidi = GlyphBidi{0, *rtl ? x + 10.0F : x, *rtl ? x : x + 10.0F, *rtl};
    }
    return g;
}

PlacedRow row(std::vector<Glyph> glyphs, float y, bool newline = false) {
    auto r = std::make_shared<Row>();
    r->glyphs = std::move(glyphs);
    r->size = {static_cast<float>(r->glyphs.size()) * 10.0F, 14.0F};
    return {r, {0.0F, y}, newline};
}

// Logical a b C D, shown as a b D C (C and D right to left).
Galley mixed_galley() {
    Galley g;
    g.rows.push_back(row({glyph('a', 0, false), glyph('b', 10, false), glyph('C', 30, true),
                          glyph('D', 20, true)},
                         0.0F));
    g.rect = {{0, 0}, {40, 14}};
    return g;
}

TEST(CaretStops, MixedRowInScreenOrder) {
    const Galley g = mixed_galley();
    const auto stops = g.rows[0].row->bidi_stops();
    struct S {
        std::size_t index;
        bool flag;
        float x;
    };
    const S expected[] = {{0, true, 0}, {1, false, 10}, {2, false, 20},
                          {4, false, 20}, {3, false, 30}, {2, true, 40}};
    ASSERT_EQ(stops.size(), std::size(expected));
    for (std::size_t i = 0; i < stops.size(); ++i) {
        EXPECT_EQ(stops[i].index, expected[i].index) << i;
        EXPECT_EQ(stops[i].prefer_next_row, expected[i].flag) << i;
        EXPECT_EQ(stops[i].x, expected[i].x) << i;
    }
}

TEST(CaretStops, LeftToRightRowOfTwoGlyphs) {
    Galley g;
    g.rows.push_back(row({glyph('a', 0, false), glyph('b', 10, false)}, 0));
    const auto stops = g.rows[0].row->bidi_stops();
    ASSERT_EQ(stops.size(), 3U);
    EXPECT_EQ(stops[0].index, 0U);
    EXPECT_TRUE(stops[0].prefer_next_row);
    EXPECT_EQ(stops[1].index, 1U);
    EXPECT_FALSE(stops[1].prefer_next_row);
    EXPECT_EQ(stops[2].x, 20.0F);
}

TEST(Caret, AffinityPicksOneOfTwoPlaces) {
    const Galley g = mixed_galley();
    EXPECT_EQ(g.pos_from_cursor({2, false}).min.x, 20.0F);
    EXPECT_EQ(g.pos_from_cursor({2, true}).min.x, 40.0F);
    EXPECT_EQ(g.pos_from_cursor({4, false}).min.x, 20.0F);
}

TEST(Caret, VisualStepsGoInScreenOrder) {
    const Galley g = mixed_galley();
    // Right from x = 20 (index 2): index 3 at x = 30, then index 2 with the flag at x = 40.
    auto c = g.bidi_visual_step({2, false}, true);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, (CCursor{3, false}));
    c = g.bidi_visual_step(*c, true);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, (CCursor{2, true}));
    // Past the right end of the only left-to-right row: unchanged.
    EXPECT_EQ(*g.bidi_visual_step({2, true}, true), (CCursor{2, true}));
    // Left goes back through the stops.
    EXPECT_EQ(*g.bidi_visual_step({2, true}, false), (CCursor{3, false}));
}

TEST(Caret, ClicksAndSelections) {
    const Galley g = mixed_galley();
    // Exactly between x = 10 and x = 20: the earlier stop in x order wins.
    EXPECT_EQ(g.cursor_from_pos({15, 7}), (CCursor{1, false}));
    EXPECT_EQ(g.cursor_from_pos({39, 7}), (CCursor{2, true}));
    // Selecting b and C paints two pieces.
    const auto ranges = g.rows[0].row->selection_x_ranges(1, 3);
    ASSERT_EQ(ranges.size(), 2U);
    EXPECT_EQ(ranges[0], (std::pair<float, float>{10, 20}));
    EXPECT_EQ(ranges[1], (std::pair<float, float>{30, 40}));
    EXPECT_TRUE(g.rows[0].row->selection_x_ranges(3, 9).empty());
    EXPECT_TRUE(g.rows[0].row->selection_x_ranges(3, 2).empty());
}

TEST(Caret, PointerAboveAndBelowTheRows) {
    const Galley g = mixed_galley();
    EXPECT_EQ(g.cursor_from_pos({0, -4}), (CCursor{0, true}));
    EXPECT_EQ(g.cursor_from_pos({0, -6}), (CCursor{0, false}));
    EXPECT_EQ(g.cursor_from_pos({0, 30}), g.end());
    EXPECT_EQ(g.end(), (CCursor{4, true}));
}

TEST(Caret, RightToLeftRowEntersTheRowAbove) {
    // Two right-to-left rows; moving right past the right end of the second
    // lands at the left edge of the first.
    Galley g;
    g.rows.push_back(row({glyph(U'\u0645', 10, true), glyph(U'\u0631', 0, true)}, 0, false));
    g.rows.push_back(row({glyph(U'\u062D', 10, true), glyph(U'\u0628', 0, true)}, 14, false));
    const auto c = g.bidi_visual_step({2, true}, true); // right edge of row 2 (x = 20)
    ASSERT_TRUE(c);
    EXPECT_EQ(g.locate(*c).row, 0U);
    EXPECT_EQ(g.pos_from_cursor(*c).min.x, 0.0F);
}

TEST(Caret, PlainRowsStepLogically) {
    Galley g;
    g.rows.push_back(row({glyph('a', 0, std::nullopt), glyph('b', 10, std::nullopt)}, 0));
    EXPECT_FALSE(g.bidi_visual_step({1, false}, true));
    EXPECT_EQ(g.cursor_from_pos({12, 7}), (CCursor{1, true}));
    EXPECT_EQ(g.pos_from_cursor({2, false}).min.x, 20.0F);
}

TEST(Caret, RowMovesRememberTheColumn) {
    Galley g;
    g.rows.push_back(row({glyph('a', 0, std::nullopt), glyph('b', 10, std::nullopt),
                          glyph('c', 20, std::nullopt)},
                         0, true));
    g.rows.push_back(row({glyph('d', 0, std::nullopt)}, 14, true));
    g.rows.push_back(row({glyph('e', 0, std::nullopt), glyph('f', 10, std::nullopt),
                          glyph('g', 20, std::nullopt)},
                         28));
    auto [up, h] = g.cursor_up_one_row({1, false}, std::nullopt);
    EXPECT_EQ(up, (CCursor{0, false}));
    EXPECT_FALSE(h);
    auto [d1, h1] = g.cursor_down_one_row({2, false}, std::nullopt); // x = 20
    EXPECT_EQ(d1.index, 5U);                                        // end of "d"
    auto [d2, h2] = g.cursor_down_one_row(d1, h1);
    ASSERT_TRUE(h2);
    EXPECT_EQ(*h2, 20.0F);
    EXPECT_EQ(d2, (CCursor{8, true}));
    EXPECT_EQ(g.cursor_down_one_row(d2, h2).first, g.end());
    EXPECT_EQ(g.cursor_begin_of_paragraph({7, false}), (CCursor{6, true}));
    EXPECT_EQ(g.cursor_end_of_paragraph({0, false}), (CCursor{3, false}));
    EXPECT_EQ(g.clamp_cursor({99, false}), (CCursor{9, false}));
}

TEST(Concat, StacksParagraphsAndRestoresTheBreaks) {
    auto part = [](char32_t c) {
        auto gl = std::make_shared<Galley>();
        gl->rows.push_back(row({glyph(c, 0, std::nullopt)}, 0));
        gl->rect = {{0, 0}, {10, 14}};
        gl->intrinsic_size = {10, 14};
        return std::shared_ptr<const Galley>(gl);
    };
    auto job = std::make_shared<const LayoutJob>(
        LayoutJob::simple("a\nb", FontId{}, Color32{}, std::numeric_limits<float>::infinity()));
    const Galley g = Galley::concat(job, {part('a'), part('b')}, 1.0F);
    ASSERT_EQ(g.rows.size(), 2U);
    EXPECT_EQ(g.rows[1].pos.y, 14.0F);
    EXPECT_TRUE(g.rows[0].ends_with_newline);
    EXPECT_FALSE(g.rows[1].ends_with_newline);
    EXPECT_EQ(g.intrinsic_size.y, 28.0F);
    EXPECT_EQ(split_or_whole("x\n", true), (std::vector<std::string_view>{"x", ""}));
    EXPECT_EQ(split_or_whole("x\n", false), (std::vector<std::string_view>{"x\n"}));
}

} // namespace
} // namespace quillery::gui_text
