#include <gtest/gtest.h>

#include "canvas/doc_view.hpp"
#include "canvas/test_support.hpp"

namespace quillery::canvas {
namespace {

using namespace testing_support;

DocView with_texts(std::size_t n, const std::map<std::size_t, std::vector<std::string>>& pages) {
    DocView v = view_of(n);
    for (const auto& [p, lines] : pages) v.texts[p] = text_of_lines(lines);
    return v;
}

TEST(PageTextModel, WordsLinesAndText) {
    const SharedPageText t = text_of_lines({"hello big world", "next line"});
    EXPECT_EQ(t->text_of(0, SIZE_MAX), "hello big world\nnext line");
    EXPECT_EQ(t->word_at(6), (std::pair<std::size_t, std::size_t>{5, 7})); // "big"
    EXPECT_EQ(t->word_at(100), std::nullopt);
    EXPECT_EQ(t->line_rects(3, 15).size(), 2u);
    EXPECT_TRUE(t->line_rects(3, 3).empty());
    EXPECT_EQ(t->nearest({0, 0}), 0u);
}

TEST(PageTextModel, FindFoldsCaseDiacriticsAndWords) {
    std::vector<render::TextGlyph> g;
    std::vector<std::uint32_t> line;
    std::vector<std::uint8_t> space;
    float x = 0;
    for (const char* s : {"C", "a", "f", "\xC3\xA9", "s", "c", "a", "f", "e"}) {
        g.push_back({s, {x, 0, x + 5, 10}});
        line.push_back(0);
        space.push_back(x == 20 ? 1 : 0); // "Café" then "scafe"
        x += 5;
    }
    const SharedPageText t = make_glyph_text(g, line, space);
    EXPECT_EQ(t->find("cafe", {}, SIZE_MAX), (std::vector<GlyphSpan>{{0, 4}, {5, 9}}));
    EXPECT_EQ(t->find("cafe", {.case_sensitive = true}, SIZE_MAX),
              (std::vector<GlyphSpan>{{5, 9}}));
    EXPECT_EQ(t->find("cafe", {.match_diacritics = true}, SIZE_MAX),
              (std::vector<GlyphSpan>{{5, 9}}));
    EXPECT_EQ(t->find("cafe", {.whole_words = true}, SIZE_MAX), (std::vector<GlyphSpan>{{0, 4}}));
    EXPECT_EQ(t->find("é s", {}, SIZE_MAX), (std::vector<GlyphSpan>{{3, 5}}));
    EXPECT_TRUE(t->find("  ", {}, SIZE_MAX).empty());
    EXPECT_EQ(t->find("cafe", {}, 1).size(), 1u);
}

TEST(Find, StartsAtTheCurrentPage) {
    DocView v = with_texts(10, {{2, {"a x"}}, {7, {"x b"}}, {9, {"x"}}});
    v.page = 5;
    v.find = searching("x");
    v.rerun_find();
    ASSERT_EQ(v.find->matches.size(), 3u);
    EXPECT_EQ(v.find->current, 1u);
    EXPECT_EQ(v.page, 7u);
    ASSERT_TRUE(v.scroll_to);
    EXPECT_EQ(v.scroll_to->first, 7u);
    EXPECT_NEAR(v.scroll_to->second, 40.0f / 792, 1e-6f); // 60 points above the glyph top
}

TEST(Find, MatchFarDownThePageScrollsToItsFraction) {
    DocView v = with_texts(3, {{1, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "x"}}});
    v.find = searching("x");
    v.rerun_find();
    ASSERT_TRUE(v.scroll_to);
    // Line 9 tops at 100 + 180 = 280; 60 points above it, over 792.
    EXPECT_NEAR(v.scroll_to->second, (280.0f - 60) / 792, 1e-5f);
}

TEST(Find, WrapsAndClampsAndBlankQueries) {
    DocView v = with_texts(10, {{2, {"x"}}, {3, {"x"}}});
    v.page = 5;
    v.find = searching("x");
    v.rerun_find();
    EXPECT_EQ(v.find->current, 0u); // only matches before: the first one
    v.find_step(false);
    EXPECT_EQ(v.find->current, 1u);
    v.find_step(true);
    EXPECT_EQ(v.find->current, 0u);
    EXPECT_EQ(v.page, 2u);
    v.go_to_match(5);
    EXPECT_EQ(v.find->current, 0u);
    v.find->query = "  ";
    v.rerun_find();
    EXPECT_TRUE(v.find->matches.empty());
    EXPECT_FALSE(v.find->current);
}

TEST(Find, ArrivingTextsKeepTheCurrentMatch) {
    DocView v = with_texts(10, {{5, {"x"}}});
    v.find = searching("x");
    v.rerun_find();
    ASSERT_EQ(v.find->current, 0u);
    const auto earlier = text_of_lines({"x x"});
    v.texts[1] = earlier;
    v.refresh_find_page(1, earlier.get());
    EXPECT_EQ(v.find->matches.size(), 3u);
    EXPECT_EQ(v.find->current, 2u);
    EXPECT_EQ(v.find->matches[2].first, 5u);
    v.refresh_find_page(5, nullptr); // its text failed
    EXPECT_EQ(v.find->matches.size(), 2u);
    EXPECT_EQ(v.find->current, 0u);
}

TEST(Selection, BackwardDragGivesTheSameText) {
    const SharedPageText t = text_of_lines({"one two", "three"});
    const Selection fwd{Selection::Glyphs{1, 8}};
    const Selection bwd{Selection::Glyphs{8, 1}};
    EXPECT_EQ(fwd.text(*t), "ne two\nthr");
    EXPECT_EQ(bwd.text(*t), fwd.text(*t));
    EXPECT_EQ(fwd.rects(*t).size(), 2u);
    const Selection col{Selection::Column{Rect{{0, 95}, {40, 140}}}};
    EXPECT_EQ(col.text(*t), "one\nthr");
}

TEST(Selection, ClickUnits) {
    const SharedPageText t = text_of_lines({"ab cd", "efg"});
    EXPECT_EQ(click_unit(*t, 2, 3), (std::pair<std::size_t, std::size_t>{2, 3}));
    EXPECT_EQ(click_unit(*t, 3, 6), (std::pair<std::size_t, std::size_t>{4, 6})); // last glyph
    EXPECT_EQ(click_unit(*t, 3, 99), std::nullopt);
    EXPECT_EQ(click_unit(*t, 4, 1), (std::pair<std::size_t, std::size_t>{0, 6}));
    EXPECT_EQ(click_unit(*t, 4, 99), std::nullopt); // in no column
}

TEST(Selection, SelectAll) {
    DocView single = view_of(1);
    single.continuous = false;
    EXPECT_FALSE(single.select_all()); // text not fetched yet
    EXPECT_FALSE(single.selection);
    single.texts[0] = text_of_lines({"abc"});
    EXPECT_TRUE(single.select_all());
    EXPECT_EQ(single.selected_text(), "abc");

    DocView two = with_texts(3, {{0, {"first"}}, {2, {"third"}}});
    EXPECT_TRUE(two.select_all());
    EXPECT_TRUE(two.all_selected);
    EXPECT_EQ(two.selected_text(), "first\nthird");
    EXPECT_TRUE(two.ai_selection().empty()); // the whole document is not for the AI tasks
    EXPECT_EQ(two.pages_without_text(0, 3), (std::vector<std::size_t>{1}));

    DocView grid = view_of(3);
    grid.organize = true;
    EXPECT_TRUE(grid.select_all());
    EXPECT_EQ(grid.selected_pages.size(), 3u);
}

TEST(Selection, PrecedenceAndClearing) {
    DocView v = with_texts(3, {{1, {"hello world"}}});
    v.selection = std::pair{Selection{Selection::Glyphs{0, 4}}, std::size_t{1}};
    EXPECT_EQ(v.selected_text(), "hello");
    // An area over a blank part of the page: no text, not an empty string.
    v.area.set_area(AreaSelection::Area{1, Rect{{500, 500}, {600, 600}}});
    EXPECT_EQ(v.selected_text(), std::nullopt);
    v.area.set_area(std::nullopt);
    v.area.add_range({1, 6, 8});
    v.area.add_range({1, 8, 10});
    EXPECT_EQ(v.area.ranges().size(), 1u); // touching ranges merge
    EXPECT_EQ(v.selected_text(), "orld");
    EXPECT_EQ(v.ai_selection(), (std::vector<std::pair<std::string, std::uint32_t>>{{"orld", 2}}));
    v.selected_pages = {1};
    v.clear_selection();
    EXPECT_EQ(v.selected_text(), std::nullopt);
    EXPECT_EQ(v.selected_pages.size(), 1u);
}

TEST(Selection, QuadsInUserSpace) {
    DocView v = with_texts(2, {{0, {"ab"}}});
    const PageList pages = letter_pages(2);
    EXPECT_FALSE(v.selection_quads(pages));
    v.selection = std::pair{Selection{Selection::Glyphs{0, 1}}, std::size_t{0}};
    const auto q = v.selection_quads(pages);
    ASSERT_TRUE(q);
    ASSERT_EQ(q->second.size(), 1u);
    // Glyph boxes 10..30 across, 100..112 down: user y = 792 - 100 at the top.
    const std::array<double, 8> want = {10, 692, 30, 692, 10, 680, 30, 680};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(q->second[0][i], want[i], 1e-3);
    v.selection->second = 1; // a page whose text is not fetched
    EXPECT_FALSE(v.selection_quads(pages));
}

} // namespace
} // namespace quillery::canvas
