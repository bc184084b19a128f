#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "canvas/doc_view.hpp"
#include "canvas/test_support.hpp"

namespace quillery::canvas {
namespace {

using namespace testing_support;

TEST(Zoom, ClampsAndIgnoresNonNumbers) {
    DocView v = view_of(3);
    lay_out(v, {0, 1});
    v.zoom_at(1000, {200, 100});
    EXPECT_EQ(v.zoom, 64.0f);
    v.zoom_at(0, {200, 100});
    EXPECT_EQ(v.zoom, 0.08f);
    v.zoom_at(std::nanf(""), {200, 100});
    v.zoom_at(2, {std::numeric_limits<float>::infinity(), 0});
    EXPECT_EQ(v.zoom, 0.08f);
}

TEST(Zoom, AnchorKeepsThePagePointUnderThePointer) {
    DocView v = view_of(3);
    lay_out(v, {0, 1});
    const Rect r0 = v.page_rects[0].second;
    v.zoom_at(2, {r0.min.x + r0.width() / 4, r0.min.y + r0.height() / 2});
    ASSERT_TRUE(v.zoom_anchor);
    EXPECT_EQ(v.zoom_anchor->page, 0u);
    EXPECT_NEAR(v.zoom_anchor->at.x, 0.25f, 1e-5f);
    EXPECT_NEAR(v.zoom_anchor->at.y, 0.5f, 1e-5f);
    EXPECT_EQ(v.fit, Fit::None);
    EXPECT_FALSE(v.scroll_to);
}

TEST(Zoom, SameZoomUnderAFitStillLeavesTheFit) {
    DocView v = view_of(3);
    lay_out(v, {0});
    v.fit = Fit::Width;
    v.set_zoom(v.zoom);
    EXPECT_EQ(v.fit, Fit::None);
    v.zoom_anchor.reset();
    v.set_zoom(v.zoom); // now nothing to do
    EXPECT_FALSE(v.zoom_anchor);
}

TEST(Zoom, BeforeTheFirstFrameScrollsToTheCurrentPage) {
    DocView v = view_of(3);
    v.page = 2;
    v.set_zoom(1.5f);
    EXPECT_EQ(v.zoom, 1.5f);
    EXPECT_EQ(v.scroll_to, (std::pair<std::size_t, float>{2, 0.0f}));
    EXPECT_FALSE(v.zoom_anchor);
}

TEST(Zoom, StepsGoThroughTheTable) {
    DocView v = view_of(1);
    lay_out(v, {0});
    v.zoom = 1;
    v.fit = Fit::None;
    v.zoom_step(true);
    EXPECT_EQ(v.zoom, 1.25f);
    v.zoom_step(false);
    v.zoom_step(false);
    EXPECT_EQ(v.zoom, 0.75f);
}

TEST(Zoom, MarqueeZoomsToTheRectangle) {
    DocView v = view_of(3);
    lay_out(v, {0, 1});
    v.zoom_to_rect(Rect{{200, 100}, {300, 150}}); // 100 × 50 inside page 0
    EXPECT_EQ(v.fit, Fit::None);
    EXPECT_NEAR(v.zoom, 10.0f, 1e-4f); // min(1000/100, 800/50)
    ASSERT_TRUE(v.zoom_anchor);
    EXPECT_EQ(v.zoom_anchor->to, (Point{500, 400}));

    // Its centre in the gap between the pages: nothing.
    DocView w = view_of(3);
    lay_out(w, {0, 1});
    const float gap = w.page_rects[0].second.max.y + 5;
    w.zoom_to_rect(Rect{{200, gap - 2}, {300, gap + 2}});
    EXPECT_EQ(w.zoom, 1.0f);
    EXPECT_FALSE(w.zoom_anchor);
}

TEST(Zoom, DisplayChangesKeepTheCurrentPage) {
    DocView v = view_of(5);
    v.page = 3;
    v.all_selected = true;
    v.wheel_pager.accum = 12;
    v.set_display(PageLayout::Single, true);
    EXPECT_FALSE(v.scroll_to);
    v.set_display(PageLayout::Single, false);
    EXPECT_EQ(v.scroll_to, (std::pair<std::size_t, float>{3, 0.0f}));
    EXPECT_FALSE(v.all_selected);
    EXPECT_EQ(v.wheel_pager.accum, 0.0f);
}

TEST(Zoom, PageGapsAnchorTheViewCentre) {
    DocView v = view_of(3);
    lay_out(v, {0, 1});
    v.set_page_gaps(false);
    EXPECT_FALSE(v.page_gaps);
    ASSERT_TRUE(v.zoom_anchor);
    EXPECT_EQ(v.zoom_anchor->page, 0u);
    EXPECT_EQ(v.zoom_anchor->to, (Point{500, 400}));
}

} // namespace
} // namespace quillery::canvas
