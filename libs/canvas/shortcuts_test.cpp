#include "canvas/shortcuts.hpp"

#include <gtest/gtest.h>

#include "canvas/test_support.hpp"

namespace quillery::canvas {
namespace {

using namespace testing_support;

KeyInput keys(std::initializer_list<KeyPress> k) {
    KeyInput in;
    in.pressed = k;
    return in;
}

TEST(Shortcuts, FindRotationZoomAndHistory) {
    DocView v = view_of(10);
    shortcuts(v, keys({{Key::F, true}}), ScrollSpeed::Normal);
    ASSERT_TRUE(v.find);
    EXPECT_TRUE(v.find->focus);
    shortcuts(v, keys({{Key::Plus, true, true}}), ScrollSpeed::Normal);
    EXPECT_EQ(v.rotation, 90);
    EXPECT_EQ(v.zoom, 1.0f); // the rotation keys are not zoom keys
    shortcuts(v, keys({{Key::Minus, true, true}}), ScrollSpeed::Normal);
    EXPECT_EQ(v.rotation, 0);
    shortcuts(v, keys({{Key::Equals, true}}), ScrollSpeed::Normal);
    EXPECT_EQ(v.zoom, 1.25f);
    shortcuts(v, keys({{Key::Num0, true}}), ScrollSpeed::Normal);
    EXPECT_EQ(v.fit, Fit::Page);
    v.organize = true;
    shortcuts(v, keys({{Key::Plus, true}, {Key::Minus, true}}), ScrollSpeed::Normal);
    EXPECT_EQ(v.grid_scale_request, 1.0f / 1.25f); // the later key wins
    v.organize = false;
    v.go_to_page(4);
    shortcuts(v, keys({{Key::BracketLeft, true}}), ScrollSpeed::Normal);
    EXPECT_EQ(v.page, 0u);
}

TEST(Shortcuts, EscapeClearsTheSelectionThenClosesFind) {
    DocView v = view_of(3);
    v.find = Find{};
    v.selection = std::pair{Selection{Selection::Glyphs{0, 1}}, std::size_t{0}};
    shortcuts(v, keys({{Key::Escape}}), ScrollSpeed::Normal);
    EXPECT_FALSE(v.selection);
    EXPECT_TRUE(v.find);
    shortcuts(v, keys({{Key::Escape}}), ScrollSpeed::Normal);
    EXPECT_FALSE(v.find);
}

TEST(Shortcuts, PagingAndScrolling) {
    DocView v = view_of(10);
    shortcuts(v, keys({{Key::End}}), ScrollSpeed::Normal);
    EXPECT_EQ(v.page, 9u);
    shortcuts(v, keys({{Key::Home}}), ScrollSpeed::Normal);
    EXPECT_EQ(v.page, 0u);
    shortcuts(v, keys({{Key::ArrowRight}}), ScrollSpeed::Normal);
    EXPECT_EQ(v.page, 1u);
    // Continuous: PageDown scrolls by the area less 40 points, arrows by the step.
    v.area_size = {800, 600};
    shortcuts(v, keys({{Key::PageDown}, {Key::ArrowDown}}), ScrollSpeed::Fast);
    EXPECT_EQ(v.scroll_nudge, 560.0f + 80.0f);
    EXPECT_EQ(v.page, 1u);
    // Page by page: at the bottom edge ArrowDown turns; ArrowUp at the top
    // shows the previous page's end.
    DocView p = view_of(10);
    p.continuous = false;
    p.page = 3;
    p.page_edge = std::tuple{std::size_t{3}, false, true};
    shortcuts(p, keys({{Key::ArrowDown}}), ScrollSpeed::Normal);
    EXPECT_EQ(p.page, 4u);
    p.scroll_to.reset();
    p.page_edge = std::tuple{std::size_t{4}, true, false};
    shortcuts(p, keys({{Key::ArrowUp}}), ScrollSpeed::Normal);
    EXPECT_EQ(p.page, 3u);
    EXPECT_EQ(p.scroll_to, (std::pair<std::size_t, float>{3, 1.0f}));
    // A text field with the keyboard takes the keys.
    KeyInput typing = keys({{Key::End}});
    typing.wants_text = true;
    shortcuts(p, typing, ScrollSpeed::Normal);
    EXPECT_EQ(p.page, 3u);
}

} // namespace
} // namespace quillery::canvas
