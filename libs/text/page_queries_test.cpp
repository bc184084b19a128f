#include <gtest/gtest.h>

#include "text/page_queries.hpp"
#include "text/selection_geometry.hpp"

namespace quillery::text {
namespace {

TextGlyph glyph_at(std::string text, float x0, float y0, float x1, float y1, Point2 dir = {1, 0}) {
    TextGlyph g;
    g.text = std::move(text);
    g.rect = {x0, y0, x1, y1};
    g.quad = {Point2{x0, y1}, Point2{x1, y1}, Point2{x1, y0}, Point2{x0, y0}};
    g.dir = dir;
    return g;
}

// One line: glyphs 0..5 standing visually from the left in the order
// 0, 1, 5, 4, 3, 2 (a left-to-right word, then a right-to-left one).
PageText mixed_line() {
    PageText p;
    const float left[] = {0, 10, 50, 40, 30, 20};
    const char* texts[] = {"a", "b", "\u0627", "\u0628", "\u062A", "\u062B"};
    for (std::size_t i = 0; i < 6; ++i) {
        p.glyphs.push_back(glyph_at(texts[i], left[i], 0, left[i] + 10, 10));
        p.lines.push_back(0);
        p.space_before.push_back(i == 2);
    }
    return p;
}

bool same(const Box& a, const Box& b) { return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1; }

TEST(SelectionGeometry, MixedLine) {
    const PageText p = mixed_line();
    const std::size_t sel[] = {3, 1, 2, 3, 99};
    const SelectionGeometry g(p, sel);
    EXPECT_EQ(g.visual_index.size(), 3u);
    EXPECT_EQ(g.visual_index.at(1), 1u);
    EXPECT_EQ(g.visual_index.at(2), 5u);
    EXPECT_EQ(g.visual_index.at(3), 4u);
    EXPECT_EQ(g.unselected_prefix.at(0), (std::vector<std::size_t>{0, 1, 1, 2, 3, 3, 3}));

    const std::size_t whole[] = {0, 1, 2, 3, 4, 5};
    const SelectionGeometry w(p, whole);
    EXPECT_TRUE(w.visual_index.empty());
    EXPECT_TRUE(w.unselected_prefix.empty());
}

TEST(SelectionGeometry, DownwardLineAndTies) {
    PageText p;
    // Running down the page; glyphs 1 and 2 share a centre.
    p.glyphs = {glyph_at("x", 0, 20, 10, 30, {0, 1}), glyph_at("y", 0, 0, 10, 10, {0, 1}),
                glyph_at("z", 0, 0, 10, 10, {0, 1})};
    p.lines = {0, 0, 0};
    p.space_before = {0, 0, 0};
    const std::size_t sel[] = {0, 2};
    const SelectionGeometry g(p, sel);
    EXPECT_EQ(g.visual_index.at(2), 1u);
    EXPECT_EQ(g.visual_index.at(0), 2u);
    EXPECT_EQ(g.unselected_prefix.at(0), (std::vector<std::size_t>{0, 1, 1, 1}));
}

TEST(PageQueries, HighlightRectangles) {
    const PageText p = mixed_line();
    // 1..4: glyph 1 alone, then 2 and 3 together (5 and 4 lie between 1 and 2).
    const auto rects = line_rects(p, 1, 4);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_TRUE(same(rects[0], {10, 0, 20, 10}));
    EXPECT_TRUE(same(rects[1], {40, 0, 60, 10}));
    // The whole line is one rectangle; the right-to-left word alone too.
    EXPECT_EQ(line_rects(p, 0, 6).size(), 1u);
    ASSERT_EQ(line_rects(p, 2, 6).size(), 1u);
    EXPECT_TRUE(same(line_rects(p, 2, 6)[0], {20, 0, 60, 10}));
    EXPECT_TRUE(line_rects(p, 4, 4).empty());
    EXPECT_TRUE(line_rects(p, 5, 2).empty());
    // Past the end: clipped.
    EXPECT_EQ(line_rects(p, 4, 100).size(), 1u);
    // Indices that are not consecutive never share a rectangle.
    const std::size_t apart[] = {3, 5};
    EXPECT_EQ(glyph_rects(p, apart).size(), 2u);
    // Two lines, two rectangles.
    PageText two = mixed_line();
    two.lines = {0, 0, 0, 1, 1, 1};
    for (std::size_t i = 3; i < 6; ++i) two.glyphs[i] = glyph_at("c", float(i) * 10, 20, float(i) * 10 + 10, 30);
    EXPECT_EQ(line_rects(two, 0, 6).size(), 2u);
}

TEST(PageQueries, TextOfRanges) {
    PageText p = mixed_line();
    p.lines = {0, 0, 0, 1, 1, 1};
    p.space_before = {0, 1, 0, 1, 1, 0};
    p.tab_before = {0, 1, 0, 1, 1};
    EXPECT_EQ(text_of(p, 2, 2), "");
    EXPECT_EQ(text_of(p, 3, 2), "");
    EXPECT_EQ(text_of(p, 1, 2), "b");
    EXPECT_EQ(text_of(p, 0, 6), "a\tb\u0627\n\u0628\t\u062A\u062B");
    EXPECT_EQ(text_of(p, 4, 99), "\u062A\u062B");
}

TEST(PageQueries, NearestGlyph) {
    PageText p;
    EXPECT_FALSE(nearest(p, 0, 0));
    // Two overlapping glyphs: the closer centre wins, the lower index on a tie.
    p.glyphs = {glyph_at("a", 0, 0, 10, 10), glyph_at("b", 4, 0, 14, 10), glyph_at("c", 100, 100, 110, 110)};
    p.lines = {0, 0, 1};
    p.space_before = {0, 0, 0};
    EXPECT_EQ(nearest(p, 8, 5), 1u);
    EXPECT_EQ(nearest(p, 7, 5), 0u);
    EXPECT_EQ(nearest(p, 0, 0), 0u); // on an edge counts as inside
    // Outside: 10 units to the side of one glyph beats 4 above another (10 < 3 * 4).
    PageText q;
    q.glyphs = {glyph_at("a", 0, 0, 10, 10), glyph_at("b", 15, 9, 25, 19)};
    q.lines = {0, 1};
    q.space_before = {0, 0};
    EXPECT_EQ(nearest(q, 20, 5), 0u);
    EXPECT_EQ(nearest(q, 35, 12), 1u);
}

TEST(PageQueries, WordAroundAGlyph) {
    PageText p;
    for (const char* t : {"a", "b", " ", "c", "d", "e", "f"})
        p.glyphs.push_back(glyph_at(t, 0, 0, 1, 1));
    p.lines = {0, 0, 0, 0, 0, 1, 1};
    p.space_before = {0, 0, 0, 0, 1, 0, 0};
    EXPECT_EQ(word_at(p, 0), (std::pair<std::size_t, std::size_t>{0, 1}));
    EXPECT_EQ(word_at(p, 1), (std::pair<std::size_t, std::size_t>{0, 1}));
    // A blank glyph is its own word's member and extends over non-blank neighbours.
    EXPECT_EQ(word_at(p, 2), (std::pair<std::size_t, std::size_t>{0, 3}));
    EXPECT_EQ(word_at(p, 3), (std::pair<std::size_t, std::size_t>{3, 3}));
    EXPECT_EQ(word_at(p, 4), (std::pair<std::size_t, std::size_t>{4, 4})); // a space before, a line after
    EXPECT_EQ(word_at(p, 6), (std::pair<std::size_t, std::size_t>{5, 6}));
    EXPECT_FALSE(word_at(p, 7));
}

TEST(PageQueries, GlyphsInARectangle) {
    PageText p;
    p.glyphs = {glyph_at("a", 0, 0, 10, 10), glyph_at("b", 10, 0, 20, 10), glyph_at("c", 0, 20, 10, 30)};
    p.lines = {0, 0, 1};
    p.space_before = {0, 0, 0};
    EXPECT_EQ(glyphs_in(p, 0, 0, 15, 5), (std::vector<std::size_t>{0, 1})); // centre on the edge
    EXPECT_EQ(glyphs_in(p, 15, 5, 0, 0), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(glyphs_in(p, 0, 0, 14.9f, 5), (std::vector<std::size_t>{0}));
    EXPECT_EQ(glyphs_in(p, -1, -1, 100, 100).size(), 3u);
}

} // namespace
} // namespace quillery::text
