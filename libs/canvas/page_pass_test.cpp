#include "canvas/page_pass.hpp"

#include <gtest/gtest.h>

#include "canvas/test_support.hpp"
#include "canvas/upkeep.hpp"

namespace quillery::canvas {
namespace {

using namespace testing_support;

struct Pass {
    DocView view;
    PageList pages;
    Layout layout;
    PagePassInput in;

    Pass(std::size_t n, float zoom = 1, float w = 612, float h = 792)
        : view(view_of(n))
        , pages(n) {
        for (PageInfo& p : pages) {
            p.width = w;
            p.height = h;
            p.x1 = w;
            p.y1 = h;
        }
        view.zoom = zoom;
        view.fit = Fit::None;
        layout = lay_out_pages(view, rotated_sizes(pages, view.rotation), 1200, 1);
        in.scale = render_scale(1, zoom);
        in.key = scale_key(in.scale);
        in.visible = Rect{{0, 0}, {1200, 800}};
    }
    PagePassResult run() { return run_page_pass(view, layout, pages, in); }
};

TEST(PagePass, VisibleAndPrefetchedPages) {
    Pass p(10);
    const PagePassResult r = p.run();
    // Pages 1056 points high: page 0 fills the view, page 1 (from 1098) lies
    // in the 400-point band and page 2 (from 2168) beyond it.
    EXPECT_EQ(r.visible, (std::vector<std::size_t>{0}));
    EXPECT_EQ(r.wishes.size(), 2u);
    EXPECT_EQ(p.view.page_rects.size(), 1u);
    for (const PagePaint& paint : r.paints) EXPECT_EQ(paint.placeholder, "Rendering\u2026");
    EXPECT_EQ(p.view.rendering_since.size(), 2u);
}

TEST(PagePass, PlaceholderTurnsAfterSixSeconds) {
    Pass p(1);
    p.in.now = 10;
    p.run();
    p.in.now = 16;
    EXPECT_EQ(p.run().paints[0].placeholder, "Rendering\u2026");
    p.in.now = 16.01;
    EXPECT_EQ(p.run().paints[0].placeholder,
              "Still rendering \u2014 this page is unusually complex\u2026");
}

TEST(PagePass, ErrorCardInsteadOfARaster) {
    Pass p(1);
    p.view.errors[0] = "bad stream";
    const PagePassResult r = p.run();
    EXPECT_EQ(r.paints[0].error, "bad stream");
    EXPECT_FALSE(r.paints[0].placeholder);
    EXPECT_TRUE(r.wishes.empty());
}

TEST(PagePass, ExactRasterIsPaintedAtItsPixelSize) {
    Pass p(1);
    p.view.rotation = 90;
    p.layout = lay_out_pages(p.view, rotated_sizes(p.pages, 90), 1200, 1);
    p.view.pages[0] = {fake_texture(816, 1056), p.in.key};
    const PagePassResult r = p.run();
    ASSERT_TRUE(r.paints[0].raster);
    const Quad& q = r.paints[0].raster->quad;
    // Turned a quarter: the texture's 816 pixels run down the screen.
    float min_y = 1e9f, max_y = -1e9f, min_x = 1e9f, max_x = -1e9f;
    for (const auto& v : q.v) {
        min_y = std::min(min_y, v.pos.y), max_y = std::max(max_y, v.pos.y);
        min_x = std::min(min_x, v.pos.x), max_x = std::max(max_x, v.pos.x);
    }
    EXPECT_NEAR(max_y - min_y, 816, 1e-3);
    EXPECT_NEAR(max_x - min_x, 1056, 1e-3);
}

TEST(PagePass, LargePagesAreLoweredAndTiled) {
    // 4096 pixels exactly: whole. One more: lowered with tiles.
    Pass whole(1, 4096.0f / 792 / SCREEN_PER_POINT);
    whole.in.scale = 4096.0f / 792;
    whole.in.key = scale_key(whole.in.scale);
    const PagePassResult a = whole.run();
    ASSERT_EQ(a.wishes.size(), 1u);
    EXPECT_EQ(a.wishes[0].key, whole.in.key);

    Pass large(1, 4097.0f / 792 / SCREEN_PER_POINT);
    large.in.scale = 4097.0f / 792;
    large.in.key = scale_key(large.in.scale);
    const PagePassResult b = large.run();
    ASSERT_GT(b.wishes.size(), 1u);
    EXPECT_FALSE(b.wishes[0].tile);
    EXPECT_NEAR(b.wishes[0].zoom, 2048.0f / 792, 1e-4);
    EXPECT_NE(b.wishes[0].key, large.in.key);
    for (std::size_t i = 1; i < b.wishes.size(); ++i) {
        ASSERT_TRUE(b.wishes[i].tile);
        EXPECT_EQ(b.wishes[i].key, large.in.key);
    }
    // A held texture of a larger valid zoom keeps its key.
    large.view.pages[0] = {fake_texture(10, 10), scale_key(3.0f)};
    EXPECT_EQ(large.run().wishes[0].key, scale_key(3.0f));
}

TEST(PagePass, TileSide) {
    EXPECT_EQ(tile_side(1, 1000, 16384), 1024u);
    EXPECT_EQ(tile_side(12, 1000, 16384), 2048u);
    EXPECT_EQ(tile_side(1, 12000, 16384), 3000u);
    EXPECT_EQ(tile_side(1, 1000, 512), 512u);
    EXPECT_EQ(tile_side(1, 1000, 10), 64u);
    EXPECT_EQ(tile_side(std::nanf(""), 100000, 16384), 1024u);
}

TEST(PagePass, CurrentPageMovesOnlyForClearlyMore) {
    // Two pages each showing 300 points: the earlier wins.
    Pass p(3);
    p.view.page = 2;
    const float top1 = p.layout.rects[1].min.y;
    p.in.visible = Rect{{0, top1 - 300 - PAGE_GAP}, {1200, top1 + 300}};
    p.run();
    EXPECT_EQ(p.view.page, 0u);
    // The current page nearly wholly shown stays even when another shows more.
    Pass q(3, 0.3f);
    q.view.page = 1;
    const Rect r1 = q.layout.rects[1];
    q.in.visible = Rect{{0, r1.min.y + 0.4f}, {1200, r1.min.y + 0.4f + 2000}};
    q.run();
    EXPECT_EQ(q.view.page, 1u);
}

TEST(Upkeep, NeighboursOrderAndTextRequests) {
    DocView v = view_of(10);
    v.continuous = false;
    v.page = 9;
    UpkeepInput in;
    in.page_sizes = std::vector<std::pair<float, float>>(10, {612, 792});
    in.handled = {9};
    in.wishes = {{9, 1, 65536, std::nullopt}};
    in.scale = 1;
    in.key = 65536;
    finish_requests(v, in);
    std::vector<std::size_t> pages;
    for (const auto& r : v.page_requests)
        pages.push_back(static_cast<std::size_t>(r.page) + (r.text ? 100 : 0));
    EXPECT_EQ(pages, (std::vector<std::size_t>{9, 8, 109})); // no neighbour after the last
    EXPECT_EQ(v.page_requests.back().tag, TEXT_REQUEST_KEY);

    // A large neighbour is prefetched at its own lowered scale; an erroring one is not.
    DocView w = view_of(3);
    w.continuous = false;
    w.page = 1;
    w.errors[0] = "x";
    UpkeepInput big;
    big.page_sizes = {{612, 792}, {612, 792}, {2160, 1440}};
    big.handled = {1};
    big.scale = 2;
    big.key = scale_key(2);
    big.hand_tool = true;
    finish_requests(w, big);
    ASSERT_EQ(w.page_requests.size(), 1u);
    EXPECT_EQ(w.page_requests[0].page, 2u);
    EXPECT_NEAR(w.page_requests[0].scale, 2048.0f / 2160, 1e-5);
    EXPECT_TRUE(w.page_requests[0].small_image_flag);
}

TEST(Upkeep, FindAsksForEveryPageTextFromTheCurrentOne) {
    DocView v = view_of(4);
    v.page = 2;
    v.find = searching("x", "x");
    v.texts[3] = text_of_lines({"x"});
    UpkeepInput in;
    in.page_sizes = std::vector<std::pair<float, float>>(4, {612, 792});
    in.hand_tool = true;
    finish_requests(v, in);
    std::vector<std::size_t> pages;
    for (const auto& r : v.page_requests) pages.push_back(static_cast<std::size_t>(r.page));
    EXPECT_EQ(pages, (std::vector<std::size_t>{2, 0, 1}));
    DocView blank = view_of(4);
    blank.find = searching("  ", "  ");
    finish_requests(blank, in);
    EXPECT_TRUE(blank.page_requests.empty());
}

TEST(Upkeep, TileCacheBudget) {
    DocView v = view_of(10);
    v.page = 5;
    for (std::uint32_t i = 0; i < 70; ++i) v.tiles[{5, 32768, i * 256, 0}] = fake_texture(256, 256);
    v.tiles[{8, 65536, 0, 0}] = fake_texture(256, 256); // three pages away, even at the key
    UpkeepInput in;
    in.page_sizes = std::vector<std::pair<float, float>>(10, {612, 792});
    in.handled = {5};
    in.scale = 1;
    in.key = 65536;
    in.hand_tool = true;
    finish_requests(v, in);
    EXPECT_EQ(v.tiles.size(), 64u);
    EXPECT_FALSE(v.tiles.contains({8, 65536, 0, 0}));

    DocView big = view_of(10);
    big.page = 5;
    for (std::uint32_t i = 0; i < 10; ++i)
        big.tiles[{5, 32768, i * 2048, 0}] = fake_texture(2048, 2048);
    finish_requests(big, in);
    EXPECT_EQ(big.tiles.size(), 8u);
}

TEST(Upkeep, SlowPagesWaitWhileScrolling) {
    DocView v = view_of(3);
    v.slow_pages = {0};
    v.pages[0] = {fake_texture(4, 4), 1};
    UpkeepInput in;
    in.page_sizes = std::vector<std::pair<float, float>>(3, {612, 792});
    in.handled = {0};
    in.wishes = {{0, 1, 65536, std::nullopt}};
    in.key = 65536;
    in.hand_tool = true;
    in.now = 1;
    finish_requests(v, in);
    EXPECT_EQ(v.page_requests.size(), 1u); // not moving yet
    in.scroll_offset = {0, 50};
    in.now = 1.1;
    const UpkeepResult r = finish_requests(v, in);
    EXPECT_EQ(r.repaint_after, 0.28);
    EXPECT_TRUE(v.page_requests.empty());
    in.now = 1.4; // past the settle time, not moving
    finish_requests(v, in);
    EXPECT_EQ(v.page_requests.size(), 1u);
}

} // namespace
} // namespace quillery::canvas
