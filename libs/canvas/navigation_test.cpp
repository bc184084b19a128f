#include <gtest/gtest.h>

#include "canvas/doc_view.hpp"
#include "canvas/test_support.hpp"

namespace quillery::canvas {
namespace {

using namespace testing_support;

TEST(Navigation, JumpToTheCurrentPageKeepsHistoryButScrolls) {
    DocView v = view_of(10);
    v.go_to_page(4);
    v.view_history(false);
    ASSERT_EQ(v.forward.size(), 1u);
    v.scroll_to.reset();
    v.go_to_page(0);
    EXPECT_TRUE(v.back.empty());
    EXPECT_EQ(v.forward.size(), 1u);
    EXPECT_EQ(v.scroll_to, (std::pair<std::size_t, float>{0, 0.0f}));
}

TEST(Navigation, HistoryIsBoundedAndHasNoRepeats) {
    DocView v = view_of(500);
    for (std::size_t i = 1; i <= 201; ++i) v.go_to_page(i);
    EXPECT_EQ(v.back.size(), MAX_HISTORY);
    EXPECT_EQ(v.back.front(), 1u);

    DocView w = view_of(10);
    w.go_to_page(3);
    w.go_to_page(7);
    w.go_to_page(3);
    w.go_to_page(7);
    EXPECT_EQ(w.back, (std::vector<std::size_t>{0, 3, 7, 3}));
    w.go_to_page(100); // clamped to the last page
    EXPECT_EQ(w.page, 9u);
}

TEST(Navigation, BackAndForward) {
    DocView v = view_of(10);
    EXPECT_FALSE(v.view_history(false));
    EXPECT_FALSE(v.scroll_to);
    v.go_to_page(2);
    v.go_to_page(5);
    EXPECT_TRUE(v.view_history(false));
    EXPECT_EQ(v.page, 2u);
    EXPECT_EQ(v.forward, (std::vector<std::size_t>{5}));
    EXPECT_TRUE(v.view_history(true));
    EXPECT_EQ(v.page, 5u);
    EXPECT_EQ(v.back, (std::vector<std::size_t>{0, 2}));
    v.go_to_page(1); // a new jump clears the forward history
    EXPECT_TRUE(v.forward.empty());
}

TEST(Navigation, PageSteps) {
    struct Case {
        PageLayout layout;
        bool cover;
        std::size_t from;
        bool forward;
        std::size_t to;
    };
    const Case cases[] = {
        {PageLayout::Single, false, 0, true, 1}, {PageLayout::Single, false, 0, false, 0},
        {PageLayout::Single, false, 9, true, 9}, {PageLayout::TwoUp, false, 3, true, 4},
        {PageLayout::TwoUp, false, 8, true, 8},  {PageLayout::TwoUp, false, 3, false, 0},
        {PageLayout::TwoUp, false, 1, false, 1}, {PageLayout::TwoUp, true, 0, true, 1},
        {PageLayout::TwoUp, true, 1, true, 3},   {PageLayout::TwoUp, true, 2, true, 3},
        {PageLayout::TwoUp, true, 3, false, 1},  {PageLayout::TwoUp, true, 4, false, 1},
        {PageLayout::TwoUp, true, 1, false, 0},  {PageLayout::TwoUp, true, 9, true, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << name(c.layout) << " cover " << c.cover << " from "
                                        << c.from << (c.forward ? " forward" : " back"));
        DocView v = view_of(10);
        v.layout = c.layout;
        v.cover = c.cover;
        v.page = c.from;
        v.step_page(c.forward);
        EXPECT_EQ(v.page, c.to);
    }
}

TEST(Navigation, TypedPageNumbersAndLabels) {
    const std::vector<std::string> labels = {"i", "ii", "iii", "IV", "1", "2"};
    struct Case {
        const char* text;
        bool ok;
        std::size_t page;
    };
    const Case cases[] = {{"iv", true, 3},  {"0", false, 0}, {"-2", false, 0},
                          {"+", false, 0},  {"", false, 0},  {"+3", true, 2},
                          {" 2 ", true, 5}, {"7", false, 0}, {"99999999999999999999", false, 0},
                          {"2x", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DocView v = view_of(6);
        v.page = 1;
        EXPECT_EQ(v.go_to_typed(c.text, labels), c.ok);
        EXPECT_EQ(v.page, c.ok ? c.page : 1u);
    }
    // The label already shown: true, no history entry.
    DocView v = view_of(6);
    v.page = 1;
    EXPECT_TRUE(v.go_to_typed("ii", labels));
    EXPECT_TRUE(v.back.empty());
    EXPECT_FALSE(v.scroll_to);
}

TEST(Navigation, Destinations) {
    const PageList pages = letter_pages(5);
    DocView v = view_of(5);
    v.zoom = 2;
    v.go_to_dest(2, DestView{DestView::Kind::XYZ, 0.0f, 792.0f, 0.0f, {}}, pages);
    EXPECT_EQ(v.page, 2u);
    EXPECT_EQ(v.zoom, 2.0f); // a zoom of 0 keeps the zoom
    ASSERT_TRUE(v.dest_target);
    EXPECT_EQ(v.dest_target->x, 0.0f);
    EXPECT_EQ(v.dest_target->y, 0.0f);
    EXPECT_EQ(v.dest_target->anchor, (Point{70, 0}));

    v.go_to_dest(1, DestView{DestView::Kind::XYZ, {}, {}, 100.0f, {}}, pages);
    EXPECT_EQ(v.zoom, 64.0f);
    EXPECT_EQ(v.fit, Fit::None);

    v.go_to_dest(1, DestView{DestView::Kind::Fit, {}, {}, {}, {}}, pages);
    EXPECT_EQ(v.fit, Fit::Page);
    EXPECT_FALSE(v.dest_target);

    // FitR smaller than a point: jump and centre, no zoom change.
    v.zoom = 1.5f;
    v.fit = Fit::None;
    v.area_size = {800, 600};
    v.go_to_dest(
        3, DestView{DestView::Kind::FitR, {}, {}, {}, std::array{306.0f, 396.0f, 306.5f, 396.5f}},
        pages);
    EXPECT_EQ(v.zoom, 1.5f);
    ASSERT_TRUE(v.dest_target);
    EXPECT_EQ(v.dest_target->anchor, (Point{400, 300}));
    EXPECT_NEAR(*v.dest_target->x, 0.5f, 0.01f);

    // FitH at view rotation 90: the vertical fraction becomes horizontal.
    v.rotation = 90;
    v.go_to_dest(0, DestView{DestView::Kind::FitH, {}, 792.0f * 0.75f, {}, {}}, pages);
    ASSERT_TRUE(v.dest_target);
    EXPECT_FALSE(v.dest_target->y);
    EXPECT_NEAR(*v.dest_target->x, 0.75f, 1e-5f); // (1 - v, u) with v = 0.25
}

TEST(Navigation, DestinationWithoutTopKeepsTheCurrentView) {
    const PageList pages = letter_pages(3);
    DocView v = view_of(3);
    lay_out(v, {0, 1});
    // The probe point (70 right of the view's corner, at its top) is nearest
    // to page 0's left edge at its top.
    v.go_to_dest(2, DestView{DestView::Kind::XYZ, 100.0f, {}, {}, {}}, pages);
    ASSERT_TRUE(v.dest_target);
    EXPECT_NEAR(*v.dest_target->y, 0.0f, 1e-4f);
    EXPECT_NEAR(*v.dest_target->x, 100.0f / 612, 1e-4f);
}

TEST(Navigation, PageSelectionClicks) {
    DocView v = view_of(10);
    v.click_page(2, {}, false);
    v.click_page(5, {.shift = true}, false);
    EXPECT_EQ(v.selected_pages, (std::set<std::size_t>{2, 3, 4, 5}));
    v.click_page(0, {.shift = true}, false);
    EXPECT_EQ(v.selected_pages, (std::set<std::size_t>{0, 1, 2}));
    v.click_page(7, {.command = true}, false);
    EXPECT_EQ(v.selected_pages, (std::set<std::size_t>{0, 1, 2, 7}));
    v.click_page(1, {.command = true}, false);
    EXPECT_EQ(v.selected_pages, (std::set<std::size_t>{0, 2, 7}));
    v.click_page(10, {}, false); // beyond the pages: ignored
    EXPECT_EQ(v.selected_pages.size(), 3u);

    DocView w = view_of(10);
    w.page = 4;
    w.click_page(6, {.command = true}, true);
    EXPECT_EQ(w.selected_pages, (std::set<std::size_t>{4, 6}));
}

TEST(Navigation, SelectPagesAndOrganize) {
    DocView v = view_of(5);
    v.select_pages({4, 3, 3, 9});
    EXPECT_EQ(v.selected_pages, (std::set<std::size_t>{3, 4}));
    EXPECT_EQ(v.page, 3u);
    EXPECT_FALSE(v.scroll_to);
    v.page = 1;
    v.open_organize();
    EXPECT_TRUE(v.organize);
    EXPECT_TRUE(v.selected_pages.empty());
    EXPECT_EQ(v.selection_anchor, 1u);
    EXPECT_EQ(v.organize_focus, 1u);
}

} // namespace
} // namespace quillery::canvas
