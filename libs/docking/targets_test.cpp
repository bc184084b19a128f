#include "docking/targets.hpp"

#include <gtest/gtest.h>

namespace quillery::docking {
namespace {

TEST(DropZone, QuarterStripsAndTies) {
    Box2 r{0, 0, 100, 100};
    struct Case {
        Point p;
        float band;
        std::optional<Zone> want;
    };
    for (const Case& c : std::vector<Case>{
             {{10, 50}, 0, Zone::Left},   {{90, 50}, 0, Zone::Right}, {{50, 10}, 0, Zone::Top},
             {{50, 90}, 0, Zone::Bottom}, {{50, 50}, 0, Zone::Center}, {{26, 50}, 0, Zone::Center},
             {{25, 50}, 0, Zone::Left},   {{10, 10}, 0, Zone::Left},  {{10, 50}, 60, Zone::Center},
             {{0, 0}, 0, Zone::Left},     {{101, 50}, 0, std::nullopt},
             {{NAN, 50}, 0, std::nullopt}, {{10, 50}, -1, std::nullopt},
         })
        EXPECT_EQ(drop_zone(r, c.band, c.p), c.want) << c.p.x << "," << c.p.y;
    EXPECT_FALSE(drop_zone(Box2{0, 0, 0, 10}, 0, {0, 5}));
    EXPECT_EQ(zone_rect(Box2{0, 0, 100, 80}, Zone::Bottom), (Box2{0, 40, 100, 80}));
    EXPECT_FALSE(zone_rect(Box2{0, 0, 0, 0}, Zone::Center));
}

TEST(DropZone, ClampFloat) {
    Box2 area{0, 0, 1200, 800};
    EXPECT_EQ(clamp_float(Box2{300, 50, 2300, 150}, area), (Box2{0, 50, 1200, 150}));
    EXPECT_EQ(clamp_float(Box2{1100, 700, 1300, 900}, area), (Box2{1000, 600, 1200, 800}));
    EXPECT_EQ(clamp_float(Box2{5, 5, 5, 5}, area), (Box2{5, 5, 6, 6}));
    EXPECT_EQ(clamp_float(Box2{5, 5, 50, 50}, Box2{0, 0, NAN, 1}), (Box2{5, 5, 50, 50}));
}

using T = DropTarget<char>;

std::vector<T> two_groups() {
    // a docked group [a, b] left, a docked group [c] right that does not accept
    T left{{{'a', {0, 0, 60, 26}}, {'b', {60, 0, 120, 26}}}, {0, 0, 200, 300},
           Box2{0, 0, 200, 26}, true, true, 'a'};
    T right{{{'c', {200, 0, 260, 26}}}, {200, 0, 400, 300}, Box2{200, 0, 400, 26}, true, false, 'c'};
    return {left, right};
}

TEST(DropTargets, StripZonesAndRefusals) {
    auto t = two_groups();
    // strip: before the first tab whose centre is right of the pointer
    auto c = resolve_drop(t, 'x', {20, 10});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->placement, Placement<char>::tab('a'));
    EXPECT_EQ(c->bar_x, 0);
    c = resolve_drop(t, 'x', {100, 10});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->placement, Placement<char>::tab()); // past the last centre: appended
    EXPECT_EQ(c->bar_x, 120);
    // edge zones of a group that does not accept still split it; its middle does not
    c = resolve_drop(t, 'x', {390, 150});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->placement, Placement<char>::split(Zone::Right));
    EXPECT_EQ(c->anchor, 'c');
    EXPECT_EQ(c->highlight, (Box2{300, 0, 400, 300}));
    EXPECT_FALSE(resolve_drop(t, 'x', {300, 150}));
    EXPECT_FALSE(resolve_drop(t, 'x', {300, 10})); // its strip neither
    // the middle of a group the panel is already in
    EXPECT_FALSE(resolve_drop(t, 'b', {100, 150}));
    // a group holding only the dragged panel is no target
    EXPECT_FALSE(resolve_drop(t, 'c', {390, 150}));
    // outside every target
    EXPECT_FALSE(resolve_drop(t, 'x', {500, 150}));

    // a floating window in front takes every drop as Center
    T window{{{'f', {150, 100, 200, 126}}}, {150, 100, 350, 250}, Box2{162, 100, 350, 126}, false,
             true, 'f'};
    t.push_back(window);
    c = resolve_drop(t, 'x', {345, 240});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->placement, Placement<char>::split(Zone::Center));
    EXPECT_EQ(c->anchor, 'f');
}

TEST(SplitRange, MinimaScaleAndMaximaGiveWay) {
    // two children that each need 600 in 996: both get half
    auto [lo, hi] = split_range(996, 600, 1e6F, 600, 1e6F);
    EXPECT_FLOAT_EQ(lo, 498);
    EXPECT_FLOAT_EQ(hi, 498);
    auto r = split_range(1000, 100, 300, 100, 1e6F);
    EXPECT_EQ(r, (std::pair<float, float>{100, 300}));
    // contradictory maximums are ignored
    r = split_range(1000, 100, 200, 100, 200);
    EXPECT_EQ(r, (std::pair<float, float>{100, 900}));
}

} // namespace
} // namespace quillery::docking
