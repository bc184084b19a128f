#include <gtest/gtest.h>

#include "canvas/doc_view.hpp"
#include "canvas/test_support.hpp"

namespace quillery::canvas {
namespace {

using namespace testing_support;

std::vector<std::size_t> pages_of(const std::vector<RequestEntry>& e) {
    std::vector<std::size_t> out;
    for (const auto& r : e) out.push_back(r.page);
    return out;
}

RequestEntry entry(std::size_t page, bool tile = false, std::uint32_t x = 0) {
    RequestEntry e{page, 1.0f, 65536, {}};
    if (tile) e.tile = render::Tile{x, 0, 256, 256};
    return e;
}

TEST(RequestOrder, VisibleFirstThenNearestThenWholeBeforeTiles) {
    struct Case {
        std::vector<std::size_t> produced;
        std::vector<std::size_t> visible;
        std::size_t current;
        std::vector<std::size_t> want;
    };
    const Case cases[] = {
        {{3, 4, 5, 6}, {4, 5}, 5, {5, 4, 6, 3}},
        {{6, 4, 5}, {4, 5, 6}, 5, {5, 6, 4}}, // equal distance keeps production order
        {{5, 8, 9}, {8, 9}, 5, {8, 9, 5}},    // the current page out of view comes after
        {{2}, {}, 0, {2}},
    };
    for (const Case& c : cases) {
        std::vector<RequestEntry> e;
        for (std::size_t p : c.produced) e.push_back(entry(p));
        order_requests(e, c.visible, c.current);
        EXPECT_EQ(pages_of(e), c.want);
    }
    std::vector<RequestEntry> tiles = {entry(5, true, 512), entry(5, true, 0), entry(5),
                                       entry(5, true, 256)};
    order_requests(tiles, {5}, 5);
    EXPECT_FALSE(tiles[0].tile);
    EXPECT_EQ(tiles[1].tile->x, 512u);
    EXPECT_EQ(tiles[2].tile->x, 0u);
    EXPECT_EQ(tiles[3].tile->x, 256u);
}

TEST(RequestOrder, SettlingHoldsBackSlowPagesThatShowSomething) {
    constexpr std::uint64_t KEY = 65536;
    auto req = [](std::size_t page, std::uint64_t key, bool tile) {
        render::RenderRequest r;
        r.page = page;
        r.tag = key;
        if (tile) r.tile = render::Tile{0, 0, 256, 256};
        return r;
    };
    DocView v = view_of(10);
    // Nothing slow: everything stays.
    EXPECT_TRUE(keep_while_settling(req(1, KEY, false), v, KEY));

    v.slow_pages = {1, 2, 3, 4};
    v.pages[1] = {fake_texture(1, 1), 1234};        // a whole-page texture
    v.tiles[{3, 32768, 0, 0}] = fake_texture(1, 1); // tiles of an older zoom only
    struct Case {
        render::RenderRequest r;
        bool keep;
    };
    const Case cases[] = {
        {req(1, KEY, false), false}, {req(1, KEY, true), false}, {req(1, 32768, false), true},
        {req(2, KEY, false), true},  {req(2, KEY, true), true}, // nothing to show yet
        {req(3, KEY, true), false},  {req(3, KEY, false), true}, {req(5, KEY, true), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.r.page << " tile " << c.r.tile.has_value()
                                        << " key " << c.r.tag);
        EXPECT_EQ(keep_while_settling(c.r, v, KEY), c.keep);
    }
}

} // namespace
} // namespace quillery::canvas
