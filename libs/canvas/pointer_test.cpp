#include "canvas/pointer.hpp"

#include <gtest/gtest.h>

namespace quillery::canvas {
namespace {

TEST(PagePointer, CapturedReadsTheWholeSample) {
    PointerInput in;
    in.interact_pos = Point{5, 5};
    in.area_dragged = true;
    in.primary_events = {{true, {1, 1}}, {false, {2, 2}}, {false, {NAN, 0}}};
    const PagePointer p = PagePointer::read(in, true);
    EXPECT_TRUE(p.owned);
    EXPECT_EQ(p.buttons.size(), 2u); // the non-finite one is left out
    ASSERT_TRUE(p.press);
    EXPECT_EQ(*p.press, (Point{2, 2})); // the first press, not the release
}

TEST(PagePointer, OwnershipByHitTest) {
    PointerInput in;
    in.interact_pos = Point{5, 5};
    in.area_contains_pointer = true;
    in.primary_events = {{false, {5, 5}}};
    EXPECT_TRUE(PagePointer::read(in, false).owned);
    EXPECT_TRUE(PagePointer::read(in, false).buttons.empty());
    EXPECT_FALSE(PagePointer::read(in, true).owned); // a menu is open
    in.area_layer_on_top = false;                    // a popup over the area
    EXPECT_FALSE(PagePointer::read(in, false).owned);
    in.area_layer_on_top = true;
    in.other_drag_outside = true;
    EXPECT_FALSE(PagePointer::read(in, false).owned);
    in.interact_pos.reset();
    in.area_interacting = true;
    const PagePointer none = PagePointer::read(in, false);
    EXPECT_FALSE(none.owned);
    EXPECT_EQ(none.buttons.size(), 1u);
}

MiddleInput middle(std::optional<Point> latest, std::optional<Point> press, bool down,
                   bool released = false) {
    MiddleInput in;
    in.latest_pos = latest;
    in.first_press = press;
    in.down = down;
    in.released = released;
    return in;
}

TEST(AutoScroll, PansOnlyFromInsideTheArea) {
    const Rect area{{0, 0}, {100, 100}};
    AutoScroll a;
    MiddleInput outside = middle(Point{150, 10}, Point{150, 10}, true);
    EXPECT_EQ(a.update(outside, area), (Point{0, 0}));
    EXPECT_FALSE(a.active);
    EXPECT_TRUE(a.busy);

    MiddleInput over_popup = middle(Point{10, 10}, Point{10, 10}, true);
    over_popup.press_layer_on_top = false;
    EXPECT_FALSE((a.update(over_popup, area), a.active));

    MiddleInput press = middle(Point{10, 10}, Point{10, 10}, true);
    a.update(press, area);
    EXPECT_TRUE(a.active);
    MiddleInput move = middle(Point{14, 7}, std::nullopt, true);
    EXPECT_EQ(a.update(move, area), (Point{4, -3}));
    MiddleInput up = middle(Point{15, 7}, std::nullopt, false, true);
    EXPECT_EQ(a.update(up, area), (Point{1, 0}));
    EXPECT_FALSE(a.active);
    a.active = true;
    MiddleInput unfocused = middle(Point{20, 20}, std::nullopt, true);
    unfocused.window_focused = false;
    EXPECT_EQ(a.update(unfocused, area), (Point{0, 0}));
    EXPECT_FALSE(a.active);
}

TEST(WheelPager, ANotchTurnsAtOnceAfterAPause) {
    WheelPager w;
    EXPECT_EQ(w.feed_inner(true, WheelPhase::Move, true, false, -1, 10.0), true);
    // A turning notch does not count as scrolling, so each notch turns a page.
    EXPECT_EQ(w.feed_inner(true, WheelPhase::Move, true, false, 1, 10.05), false);
    WheelPager off;
    EXPECT_EQ(off.feed_inner(true, WheelPhase::Move, false, false, -1, 10.0), std::nullopt);
    EXPECT_EQ(off.feed_inner(true, WheelPhase::Move, false, false, -1, 10.5), std::nullopt);
    EXPECT_EQ(off.feed_inner(true, WheelPhase::Move, true, false, -1, 11.0), true);
}

TEST(WheelPager, TrackpadAccumulatesFortyPoints) {
    WheelPager w;
    EXPECT_EQ(w.feed_inner(false, WheelPhase::Start, true, false, 0, 1.0), std::nullopt);
    std::vector<std::optional<bool>> got;
    for (int i = 0; i < 5; ++i)
        got.push_back(w.feed_inner(false, WheelPhase::Move, true, false, -10, 1.01 + 0.01 * i));
    EXPECT_EQ(got, (std::vector<std::optional<bool>>{std::nullopt, std::nullopt, std::nullopt, true,
                                                     std::nullopt}));
    // The other way starts accumulating at once.
    EXPECT_EQ(w.feed_inner(false, WheelPhase::Move, true, false, 40, 1.1), false);
    // A clean end then a start within 0.1 s is momentum: accumulation goes on.
    EXPECT_EQ(w.feed_inner(false, WheelPhase::End, true, false, 0, 1.2), std::nullopt);
    EXPECT_TRUE(w.clean_end);
    w.accum = 30;
    w.feed_inner(false, WheelPhase::Start, true, false, 0, 1.25);
    EXPECT_EQ(w.momentum, true);
    EXPECT_EQ(w.accum, 30.0f);
    EXPECT_EQ(w.feed_inner(false, WheelPhase::Move, true, false, std::nanf(""), 1.3), std::nullopt);
}

TEST(Fling, MergesSameTimeAndForgetsOldSamples) {
    Fling f;
    f.push(1.0, {0, 1});
    f.push(1.0, {0, 2});
    ASSERT_EQ(f.samples.size(), 1u);
    EXPECT_EQ(f.samples[0].delta, (Point{0, 3}));
    f.push(1.05, {0, 1});
    f.push(1.15, {0, 1});
    EXPECT_EQ(f.samples.size(), 2u); // 1.0 is older than 0.1 s
    f.push(1.2, {NAN, 1});
    EXPECT_EQ(f.samples.size(), 2u);
}

TEST(Motion, SavesOnceAndRestoresExactly) {
    AnimationStyle style{0.1f, 0.2f, 0.3f, 1000};
    const AnimationStyle original = style;
    Motion m;
    m.sync_style(style, true); // nothing saved: nothing
    EXPECT_EQ(style, original);
    m.sync_style(style, false);
    m.sync_style(style, false);
    EXPECT_EQ(style.animation_time, 0.0f);
    m.sync_style(style, true);
    EXPECT_EQ(style, original);
    EXPECT_FALSE(m.saved);
}

TEST(Motion, AsksTheSystemAtMostEveryTwoSeconds) {
    int asked = 0;
    Motion m;
    m.probe = [&]() -> std::optional<bool> {
        ++asked;
        return true;
    };
    AnimationStyle style{0.1f, 0.2f, 0.3f, 1000};
    m.drive(AnimationEffects::System, 0.0, style);
    m.drive(AnimationEffects::System, 1.0, style);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(style.animation_time, 0.0f);
    m.drive(AnimationEffects::On, 2.5, style);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(style.animation_time, 0.1f);
}

} // namespace
} // namespace quillery::canvas
