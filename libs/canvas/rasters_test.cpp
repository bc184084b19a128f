#include <deque>

#include <gtest/gtest.h>

#include "canvas/doc_view.hpp"
#include "canvas/test_support.hpp"

namespace quillery::canvas {
namespace {

using namespace testing_support;

render::RenderRequest whole(std::size_t page, std::uint64_t key = 65536) {
    render::RenderRequest r;
    r.view_zoom = 1.0f;
    r.page = page;
    r.tag = key;
    return r;
}

render::RenderedPage raster(const render::RenderRequest& req, std::uint32_t w, std::uint32_t h,
                            std::uint32_t ms = 5) {
    render::RenderedPage r;
    r.request = req;
    r.width = w;
    r.height = h;
    r.pixels.assign(std::size_t{w} * h * 4, 255);
    r.elapsed_ms = ms;
    return r;
}

struct Results {
    std::deque<render::RenderedPage> queue;
    std::size_t asked = 0;
    DocView::NextResult next() {
        return [this]() -> std::optional<render::RenderedPage> {
            ++asked;
            if (queue.empty()) return std::nullopt;
            auto r = std::move(queue.front());
            queue.pop_front();
            return r;
        };
    }
};

TEST(Receive, FilesRastersThumbnailsTilesAndPreviews) {
    DocView v = view_of(5);
    FakeHost host;
    const auto page = whole(1);
    const auto thumb = whole(1, KEY_THUMBNAIL | 123);
    auto tile_req = whole(2);
    tile_req.tile = render::Tile{256, 0, 16, 16};
    const auto print = whole(3, KEY_PRINT | KEY_GRAY | 77);
    const auto grid = whole(4, KEY_GRID);
    v.requested = {page, thumb, tile_req, print, grid};
    v.rendering_since[1] = 3.0;
    v.stale_tiles.insert({2, 65536, 256, 0});
    Results res;
    for (const auto& r : v.requested) res.queue.push_back(raster(r, 16, 16));
    v.receive(host, res.next(), false);

    EXPECT_EQ(v.pages.at(1).key, 65536u);
    EXPECT_FALSE(v.rendering_since.contains(1));
    EXPECT_EQ(v.thumbnails.at(1).key, KEY_THUMBNAIL | 123); // never filed as a page
    EXPECT_EQ(v.pages.size(), 1u);
    EXPECT_TRUE(v.tiles.contains({2, 65536, 256, 0}));
    EXPECT_TRUE(v.stale_tiles.empty());
    EXPECT_EQ(v.print_previews.at(3).first, (KEY_GRAY | 77) & 0xFFFFFFFFu);
    EXPECT_EQ(v.grid_images.at(4).first, 16u);
    EXPECT_EQ(host.loaded, (std::vector<std::string>{"page-DocId(7)-1", "thumb-DocId(7)-1",
                                                     "tile-DocId(7)-2-256-0", "print-DocId(7)-3",
                                                     "grid-DocId(7)-4"}));
    EXPECT_EQ(host.repaints, 5);
    const RasterMemory m = v.raster_memory();
    EXPECT_EQ(m.page_bytes, 16u * 16 * 4);
    EXPECT_EQ(m.tile_count, 1u);
    EXPECT_EQ(m.pending_requests, 5u);
}

TEST(Receive, DropsResultsNoLongerWantedOrUnusable) {
    DocView v = view_of(5);
    FakeHost host;
    host.max_side = 100;
    v.requested = {whole(0), whole(1), whole(2)};
    Results res;
    res.queue.push_back(raster(whole(4), 8, 8)); // scrolled away
    res.queue.push_back(raster(whole(0), 0, 0));
    res.queue.push_back(raster(whole(1), 101, 1));
    auto wrong = raster(whole(2), 8, 8);
    wrong.pixels.resize(10);
    res.queue.push_back(std::move(wrong));
    v.receive(host, res.next(), false);
    EXPECT_TRUE(v.pages.empty());
    EXPECT_TRUE(v.errors.empty());
    EXPECT_TRUE(host.loaded.empty());
}

TEST(Receive, ErrorsTextsAndSlowPages) {
    DocView v = view_of(5);
    FakeHost host;
    auto text_req = whole(2);
    text_req.text = true;
    auto failed_text = whole(3);
    failed_text.text = true;
    v.requested = {whole(0), whole(1), text_req, failed_text};
    Results res;
    auto err = raster(whole(0), 0, 0);
    err.error = "broken";
    res.queue.push_back(std::move(err));
    res.queue.push_back(raster(whole(1), 4, 4, 700));
    auto text = raster(text_req, 0, 0);
    auto records = std::make_shared<render::PageText>();
    records->glyphs = {{"x", {0, 0, 5, 5}}};
    records->lines = {0};
    text.text = records;
    res.queue.push_back(std::move(text));
    res.queue.push_back(raster(failed_text, 0, 0));
    v.find = searching("x", "x");
    v.receive(host, res.next(), false);
    EXPECT_EQ(v.page_errors(), (std::vector<std::pair<std::size_t, std::string>>{{0, "broken"}}));
    EXPECT_TRUE(v.slow_pages.contains(1));
    ASSERT_TRUE(v.texts.contains(2));
    EXPECT_EQ(v.find->matches.size(), 1u); // searched as it arrived
    EXPECT_TRUE(v.text_failed.contains(3));
}

TEST(Receive, BoundsItsWorkPerCall) {
    DocView v = view_of(20);
    FakeHost host;
    Results res;
    for (std::size_t p = 0; p < 12; ++p) {
        v.requested.push_back(whole(p));
        res.queue.push_back(raster(whole(p), 2, 2));
    }
    v.receive(host, res.next(), false);
    EXPECT_EQ(v.pages.size(), RECEIVE_MAX_RESULTS);
    v.receive(host, res.next(), true); // a pool on this thread: one per call
    EXPECT_EQ(v.pages.size(), RECEIVE_MAX_RESULTS + 1);
    // A call that makes more than 16 MiB stops there.
    DocView big = view_of(5);
    Results large;
    for (std::size_t p = 0; p < 3; ++p) {
        big.requested.push_back(whole(p));
        large.queue.push_back(raster(whole(p), 2100, 2100)); // 17.6 MB each
    }
    big.visible = {0, 1, 2};
    big.receive(host, large.next(), false);
    EXPECT_EQ(big.pages.size(), 1u);
    // A call that runs past 4 ms stops there.
    DocView slow = view_of(5);
    Results more;
    for (std::size_t p = 0; p < 5; ++p) {
        slow.requested.push_back(whole(p));
        more.queue.push_back(raster(whole(p), 2, 2));
    }
    FakeHost ticking;
    ticking.tick = 0.0015;
    slow.receive(ticking, more.next(), false);
    EXPECT_EQ(slow.pages.size(), 3u); // 1.5, 3.0, 4.5 ms
}

TEST(Receive, EvictsTheFarthestOffScreenPagesButKeepsVisibleOnes) {
    DocView v = view_of(40);
    FakeHost host;
    // 130 MiB of off-screen pages 10..22 (10 MiB each).
    const std::uint32_t side = 1619; // 1619² × 4 ≈ 10.0 MiB
    for (std::size_t p = 10; p < 23; ++p) v.pages[p] = {fake_texture(side, side), 65536};
    v.page = 0;
    v.visible = {0, 22};
    v.requested = {whole(0)};
    Results res;
    res.queue.push_back(raster(whole(0), side, side));
    v.receive(host, res.next(), false);
    EXPECT_TRUE(v.pages.contains(0));
    EXPECT_TRUE(v.pages.contains(22));  // visible: never evicted
    EXPECT_FALSE(v.pages.contains(21)); // farthest off-screen went first
    EXPECT_TRUE(v.pages.contains(10));
    EXPECT_LE(v.raster_memory().page_bytes, PAGE_TEXTURE_BUDGET);

    // Only visible pages left: a visible page's raster is still uploaded.
    DocView full = view_of(40);
    for (std::size_t p = 0; p < 14; ++p) full.pages[p] = {fake_texture(side, side), 65536};
    for (std::size_t p = 0; p < 15; ++p) full.visible.insert(p);
    full.requested = {whole(14)};
    Results more;
    more.queue.push_back(raster(whole(14), side, side));
    full.receive(host, more.next(), false);
    EXPECT_EQ(full.pages.size(), 15u);
}

TEST(Receive, ThumbnailDemandIsBounded) {
    DocView v = view_of(400);
    v.need_thumbnail(3, false);
    v.need_thumbnail(3, true);
    v.need_thumbnail(3, false);
    EXPECT_TRUE(v.thumbnail_demand.at(3));
    v.need_thumbnail(400, true);
    EXPECT_FALSE(v.thumbnail_demand.contains(400));
    for (std::size_t p = 4; p < 300; ++p) v.need_thumbnail(p, false);
    EXPECT_EQ(v.thumbnail_demand.size(), MAX_THUMBNAIL_DEMAND);
    v.need_thumbnail(350, false);
    EXPECT_FALSE(v.thumbnail_demand.contains(350));
    v.need_thumbnail(351, true);
    EXPECT_TRUE(v.thumbnail_demand.contains(351));
    EXPECT_FALSE(v.thumbnail_demand.contains(4)); // the first off-screen entry made room
    EXPECT_EQ(v.thumbnail_demand.size(), MAX_THUMBNAIL_DEMAND);
}

TEST(Receive, PageErrorsAreSortedByPage) {
    DocView v = view_of(5);
    v.errors[4] = "d";
    v.errors[1] = "a";
    EXPECT_EQ(v.page_errors(),
              (std::vector<std::pair<std::size_t, std::string>>{{1, "a"}, {4, "d"}}));
}

} // namespace
} // namespace quillery::canvas
