#include "canvas/layout.hpp"

#include <gtest/gtest.h>

#include "canvas/test_support.hpp"

namespace quillery::canvas {
namespace {

using namespace testing_support;

std::vector<std::pair<float, float>> sizes(std::size_t n, float w = 612, float h = 792) {
    return std::vector<std::pair<float, float>>(n, {w, h});
}

TEST(Layout, SingleColumnCentresAndStacks) {
    DocView v = view_of(3);
    const Layout l = lay_out_pages(v, sizes(3), 2000, 1);
    const float w = 612 * SCREEN_PER_POINT, h = 792 * SCREEN_PER_POINT;
    EXPECT_NEAR(l.rects[0].min.x, (2000 - w) / 2, 1e-3);
    EXPECT_EQ(l.rects[0].min.y, TOP_MARGIN);
    EXPECT_NEAR(l.rects[1].min.y, TOP_MARGIN + h + PAGE_GAP, 1e-3);
    EXPECT_NEAR(l.content_height, TOP_MARGIN + 3 * h + 2 * PAGE_GAP + TOP_MARGIN, 1e-2);
    EXPECT_EQ(l.draw, (std::vector<std::size_t>{0, 1, 2}));
    // A narrow canvas keeps 70 points left of the page and grows the content.
    const Layout narrow = lay_out_pages(v, sizes(3), 100, 1);
    EXPECT_EQ(narrow.rects[0].min.x, SIDE_MARGIN);
    EXPECT_NEAR(narrow.content_width, w + 140, 1e-3);
}

TEST(Layout, TwoPagesWithCoverAndOddCounts) {
    DocView v = view_of(1);
    v.layout = PageLayout::TwoUp;
    v.cover = true;
    const Layout one = lay_out_pages(v, sizes(1), 3000, 1);
    EXPECT_NEAR(one.rects[0].min.x, one.content_width / 2 + 7, 1e-3);

    DocView odd = view_of(3);
    odd.layout = PageLayout::TwoUp;
    const Layout l = lay_out_pages(odd, sizes(3), 3000, 1);
    EXPECT_EQ(l.rects[0].min.y, l.rects[1].min.y);
    EXPECT_NEAR(l.rects[1].min.x, l.rects[0].max.x + PAGE_GAP, 1e-3);
    EXPECT_NEAR((l.rects[2].min.x + l.rects[2].max.x) / 2, l.content_width / 2, 1e-3); // centred
}

TEST(Layout, GapsOffSnapsToWholePixels) {
    DocView v = view_of(2);
    v.page_gaps = false;
    v.zoom = 0.77f;
    const Layout l = lay_out_pages(v, sizes(2), 1000, 1.5f);
    EXPECT_EQ(l.rects[0].max.y, l.rects[1].min.y); // no seam
    const float px = l.rects[0].height() * 1.5f;
    EXPECT_NEAR(px, std::round(px), 1e-3);
}

TEST(Layout, PageByPageShowsTheSpread) {
    DocView v = view_of(5);
    v.continuous = false;
    v.page = 3;
    const Layout l = lay_out_pages(v, sizes(5), 1000, 1);
    EXPECT_EQ(l.draw, (std::vector<std::size_t>{3}));
    EXPECT_NEAR(l.content_top, l.rects[3].min.y - TOP_MARGIN, 1e-3);
    EXPECT_NEAR(l.content_height, l.rects[3].height() + 56, 1e-3);
    v.layout = PageLayout::TwoUp;
    v.cover = true;
    EXPECT_EQ(current_spread(v, 5), (std::vector<std::size_t>{3, 4}));
    v.page = 0;
    EXPECT_EQ(current_spread(v, 5), (std::vector<std::size_t>{0}));
    v.page = 4;
    EXPECT_EQ(current_spread(v, 5), (std::vector<std::size_t>{3, 4}));
    v.cover = false;
    EXPECT_EQ(current_spread(v, 5), (std::vector<std::size_t>{4}));
    EXPECT_TRUE(current_spread(v, 0).empty());
}

TEST(Layout, FitZoomIsClamped) {
    DocView v = view_of(1);
    v.fit = Fit::Width;
    EXPECT_NEAR(fit_zoom(v, sizes(1), 1000, 800), (1000 - 140) / (612 * SCREEN_PER_POINT), 1e-5);
    EXPECT_EQ(fit_zoom(v, sizes(1, 200000, 10), 300, 800), MIN_ZOOM);
    EXPECT_EQ(fit_zoom(v, sizes(1, 1, 1), 100000, 800), MAX_ZOOM);
    v.fit = Fit::Page;
    EXPECT_NEAR(fit_zoom(v, sizes(1), 1000, 800), (800 - 56) / (792 * SCREEN_PER_POINT), 1e-5);
    v.fit = Fit::None;
    v.zoom = 3;
    EXPECT_EQ(fit_zoom(v, sizes(1), 1000, 800), 3.0f);
}

TEST(Layout, FitZoomChangeKeepsTheTopPageAtTheTop) {
    DocView v = view_of(3);
    v.laid_out = true;
    const Rect canvas{{0, 100}, {800, 700}};
    apply_fit_zoom(v, 2, {{0, -900, 50}, {1, 64, 1100}}, canvas);
    ASSERT_TRUE(v.zoom_anchor);
    EXPECT_EQ(v.zoom_anchor->page, 1u);
    EXPECT_NEAR(v.zoom_anchor->at.y, 36.0f / 1036, 1e-5);
    EXPECT_EQ(v.zoom_anchor->to, (Point{400, 0}));
    // Nothing pending before the first frame.
    DocView fresh = view_of(3);
    apply_fit_zoom(fresh, 2, {}, canvas);
    EXPECT_FALSE(fresh.zoom_anchor);
    EXPECT_EQ(fresh.zoom, 2.0f);
}

TEST(Layout, ScrollToPageInPageByPageDisplay) {
    DocView v = view_of(3);
    v.continuous = false;
    v.page = 1;
    const Layout l = lay_out_pages(v, sizes(3), 1000, 1);
    const Point viewport{1000, 600};
    v.scroll_to = std::pair{std::size_t{1}, 1.0f};
    ScrollTarget t = resolve_scroll(v, l, {0, 0}, viewport, false);
    EXPECT_NEAR(*t.y, l.content_height - 600, 1e-3); // clamped to the end
    EXPECT_FALSE(v.scroll_to);
    v.scroll_to = std::pair{std::size_t{1}, 0.0f};
    t = resolve_scroll(v, l, {0, 0}, viewport, false);
    EXPECT_NEAR(*t.y, TOP_MARGIN - PAGE_GAP, 1e-3); // the page top one gap below the viewport top
    EXPECT_FALSE(t.x);                              // the page fits: x stays
}

TEST(Layout, ZoomAnchorPlacesThePagePoint) {
    DocView v = view_of(3);
    const Layout l = lay_out_pages(v, sizes(3), 1000, 1);
    v.zoom_anchor = ZoomAnchor{2, {0.5f, 0.5f}, {100, 200}};
    const ScrollTarget t = resolve_scroll(v, l, {0, 0}, {1000, 600}, true);
    const Rect& r = l.rects[2];
    EXPECT_NEAR(*t.y, r.min.y + r.height() / 2 - 200, 1e-2);
    EXPECT_FALSE(v.zoom_anchor);
}

TEST(Layout, RenderScaleKey) {
    EXPECT_EQ(scale_key(render_scale(1.5f, 1.0f)),
              static_cast<std::uint64_t>(std::llround(2.0 * 65536)));
}

} // namespace
} // namespace quillery::canvas
