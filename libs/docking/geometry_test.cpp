#include "docking/geometry.hpp"
#include "docking/tab_fit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace quillery::docking {
namespace {

const Box2 wide{0, 0, 1000, 500};

TEST(SplitGeometry, SizesOfEachKind) {
    struct Case {
        SplitSize size;
        float first_width;
        float second_width;
    };
    for (const Case& c : std::vector<Case>{
             {SplitSize::ratio(0.5F), 498, 498},
             {SplitSize::fixed_first(272), 272, 724},
             {SplitSize::fixed_second(330), 666, 330},
             {SplitSize::ratio(1.5F), 996, 0},
             {SplitSize::ratio(-0.2F), 0, 996},
             {SplitSize::fixed_first(5000), 996, 0},
         }) {
        auto s = split_rect(wide, SplitAxis::Horizontal, c.size, 4, 0);
        ASSERT_TRUE(s);
        EXPECT_FLOAT_EQ(s->first.width(), c.first_width);
        EXPECT_FLOAT_EQ(s->handle.width(), 4);
        EXPECT_FLOAT_EQ(s->second.width(), c.second_width);
        EXPECT_EQ(s->first.x0, 0);
        EXPECT_EQ(s->second.x1, 1000);
        EXPECT_EQ(s->first.y1, 500);
    }
    auto v = split_rect(wide, SplitAxis::Vertical, SplitSize::fixed_second(100), 4, 0);
    ASSERT_TRUE(v);
    EXPECT_FLOAT_EQ(v->first.height(), 396);
    EXPECT_FLOAT_EQ(v->second.height(), 100);
    EXPECT_FLOAT_EQ(v->first.width(), 1000);
}

TEST(SplitGeometry, MinimaAndNarrowRectangles) {
    // available 500 with minimum 300: both parts get half, whatever the size
    Box2 r{0, 0, 504, 10};
    for (SplitSize s : {SplitSize::ratio(0.0F), SplitSize::ratio(1.0F), SplitSize::fixed_first(10),
                        SplitSize::fixed_second(10)})
        EXPECT_FLOAT_EQ(split_rect(r, SplitAxis::Horizontal, s, 4, 300)->first_extent, 250);
    auto narrow = split_rect(Box2{10, 0, 12, 10}, SplitAxis::Horizontal, SplitSize::ratio(0.5F), 4, 0);
    ASSERT_TRUE(narrow);
    EXPECT_FLOAT_EQ(narrow->handle.width(), 2);
    EXPECT_FLOAT_EQ(narrow->first.width(), 0);
    EXPECT_FLOAT_EQ(narrow->second.width(), 0);

    EXPECT_FALSE(split_rect(Box2{0, 0, NAN, 1}, SplitAxis::Horizontal, SplitSize::ratio(0.5F), 4, 0));
    EXPECT_FALSE(split_rect(Box2{5, 0, 1, 1}, SplitAxis::Horizontal, SplitSize::ratio(0.5F), 4, 0));
    EXPECT_FALSE(split_rect(wide, SplitAxis::Horizontal, SplitSize::ratio(0.5F), -1, 0));
    EXPECT_FALSE(split_rect(wide, SplitAxis::Horizontal, SplitSize::ratio(0.5F), 4, INFINITY));
    EXPECT_FALSE(split_rect(wide, SplitAxis::Horizontal, SplitSize::ratio(NAN), 4, 0));
}

TEST(SplitGeometry, ResizedKeepsTheKind) {
    auto s = *split_rect(wide, SplitAxis::Horizontal, SplitSize::fixed_second(330), 4, 0);
    EXPECT_EQ(s.resized(SplitSize::fixed_second(330), 10, 0), SplitSize::fixed_second(320));
    EXPECT_EQ(s.resized(SplitSize::fixed_first(1), 10, 0), SplitSize::fixed_first(676));
    auto r = s.resized(SplitSize::ratio(0.5F), 10, 0);
    ASSERT_TRUE(r);
    EXPECT_FLOAT_EQ(r->value, 676.0F / 996.0F);
    EXPECT_EQ(s.resized(SplitSize::fixed_first(1), 1e9F, 100), SplitSize::fixed_first(896));
    EXPECT_FALSE(s.resized(SplitSize::ratio(0.5F), NAN, 0));
    EXPECT_FALSE(s.resized(SplitSize::ratio(0.5F), 1, -1));
    SplitLayout empty;
    EXPECT_FALSE(empty.resized(SplitSize::ratio(0.5F), 1, 0));
}

TEST(FloatRect, PulledBackInsideTheWindow) {
    Box2 window{0, 0, 800, 600};
    EXPECT_EQ(float_rect(Box2{100, 100, 300, 200}, window), (Rect{124, 124, 200, 100}));
    EXPECT_EQ(float_rect(Box2{700, 550, 800, 600}, window), (Rect{700, 550, 100, 50}));
    EXPECT_EQ(float_rect(Box2{-50, -50, 2000, 2000}, window), (Rect{0, 0, 800, 600}));
    EXPECT_EQ(float_rect(Box2{0, 0, 10, 10}, Box2{0, 0, 0, 0}), (Rect{24, 24, 10, 10}));
}

float sum(const TabFit& f) {
    float s = f.overflow_width;
    for (auto& [i, w] : f.visible)
        s += w;
    return s;
}

TEST(TabFitting, WidthsAndOverflow) {
    EXPECT_TRUE(fit({}, 0, 100, 40, 22).visible.empty());

    std::vector<float> two{100, 100};
    auto f = fit(two, 0, 200, 40, 22);
    EXPECT_EQ(f.visible, (std::vector<std::pair<std::size_t, float>>{{0, 100}, {1, 100}}));

    std::vector<float> one{300};
    EXPECT_EQ(fit(one, 0, 120, 40, 22).visible[0].second, 120);
    EXPECT_EQ(fit(one, 0, 30, 40, 22).visible[0].second, 30);
    EXPECT_TRUE(fit(one, 0, 30, 40, 22).overflow.empty());

    std::vector<float> three{100, 100, 100};
    f = fit(three, 0, 240, 40, 22);
    ASSERT_EQ(f.visible.size(), 3U);
    for (auto& [i, w] : f.visible)
        EXPECT_NEAR(w, 80, 0.01);
    EXPECT_LE(sum(f), 240);

    std::vector<float> mixed{30, 200, 200};
    f = fit(mixed, 0, 150, 40, 22);
    EXPECT_EQ(f.visible[0].second, 30);
    EXPECT_NEAR(f.visible[1].second, 60, 0.01);
    EXPECT_NEAR(f.visible[2].second, 60, 0.01);

    std::vector<float> ten(10, 100);
    f = fit(ten, 7, 200, 40, 22);
    EXPECT_EQ(f.overflow_width, 22);
    EXPECT_EQ(f.overflow, (std::vector<std::size_t>{3, 4, 5, 6, 8, 9}));
    ASSERT_EQ(f.visible.size(), 4U);
    EXPECT_EQ(f.visible[3].first, 7U);
    for (auto& [i, w] : f.visible)
        EXPECT_NEAR(w, 44.5, 0.01);
    // an active index beyond the list is the last tab
    EXPECT_EQ(fit(ten, 99, 200, 40, 22).visible.back().first, 9U);
    // with less than the button's width the active tab gets nothing
    f = fit(ten, 4, 15, 40, 22);
    EXPECT_EQ(f.overflow_width, 15);
    ASSERT_EQ(f.visible.size(), 1U);
    EXPECT_EQ(f.visible[0], (std::pair<std::size_t, float>{4, 0}));
}

TEST(TabFitting, ScanSkipsWideTabsAndSanitises) {
    // least widths 40, 40, 40, 10: budget 100 - 22 = 78 takes the active tab
    // 0 (40), skips 1 and 2 (would need 120), and still takes the narrow 3
    std::vector<float> w{100, 100, 100, 10};
    auto f = fit(w, 0, 100, 40, 22);
    ASSERT_EQ(f.visible.size(), 2U);
    EXPECT_EQ(f.visible[0].first, 0U);
    EXPECT_EQ(f.visible[1].first, 3U);

    std::vector<float> bad{NAN, INFINITY, -5, 2e6F};
    for (float avail : {NAN, INFINITY, -1.0F, 50.0F}) {
        auto g = fit(bad, 0, avail, 40, 22);
        for (auto& [i, width] : g.visible)
            EXPECT_TRUE(std::isfinite(width) && width >= 0 && width <= 1e6F);
        EXPECT_LE(sum(g), std::isfinite(avail) && avail > 0 ? avail : 0.0F);
    }
    // least widths that exceed the room: first tabs whole, the last cut to 0
    std::vector<float> s{30, 30, 30};
    std::vector<std::size_t> idx{0, 1, 2};
    auto q = squeeze(s, idx, 50, 40);
    EXPECT_EQ(q, (std::vector<std::pair<std::size_t, float>>{{0, 30}, {1, 20}, {2, 0}}));
    std::vector<std::size_t> beyond{5};
    EXPECT_EQ(squeeze(s, beyond, 50, 40)[0].second, 0);
}

} // namespace
} // namespace quillery::docking
