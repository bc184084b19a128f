#include "canvas/view_options.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "canvas/pointer.hpp"
#include "canvas/textures.hpp"

namespace quillery::canvas {
namespace {

TEST(ViewOptions, ZoomSteps) {
    struct Case {
        float from;
        bool in;
        std::optional<float> to;
    };
    const Case cases[] = {
        {1.0f, true, 1.25f}, {0.98f, true, 1.0f},   {0.995f, true, 1.25f},
        {32.0f, true, {}},   {1.0f, false, 0.75f},  {0.1f, false, {}},
        {0.08f, true, 0.1f}, {64.0f, false, 32.0f}, {1.004f, false, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << (c.in ? " in" : " out"));
        EXPECT_EQ(next_zoom_step(c.from, c.in), c.to);
    }
}

TEST(ViewOptions, ParseZoomPercent) {
    EXPECT_EQ(parse_zoom_percent(" 125 %% "), 1.25f);
    EXPECT_EQ(parse_zoom_percent("50"), 0.5f);
    for (const char* bad : {"-5", "abc", "0", "", "%", "nan", "inf", "1e400"})
        EXPECT_EQ(parse_zoom_percent(bad), std::nullopt) << bad;
}

TEST(ViewOptions, DefaultZoomTextsRoundTrip) {
    const ViewDefaults d{.zoom = 2.0f, .fit = Fit::None};
    const auto page = d.with_zoom("FIT-PAGE");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->fit, Fit::Page);
    EXPECT_EQ(page->zoom, 2.0f);
    EXPECT_EQ(page->zoom_name(), "fit-page");
    EXPECT_EQ(d.with_zoom("fit-width")->zoom_name(), "fit-width");
    const auto pct = d.with_zoom("  150%  ");
    ASSERT_TRUE(pct);
    EXPECT_EQ(pct->fit, Fit::None);
    EXPECT_EQ(pct->zoom, 1.5f);
    EXPECT_EQ(pct->zoom_name(), "150%");
    for (const char* bad : {"7%", "6500", "", "fit", "50%%"})
        EXPECT_EQ(d.with_zoom(bad), std::nullopt) << bad;
    EXPECT_EQ((ViewDefaults{.zoom = 1.25f, .fit = Fit::None}).zoom_name(), "125%");
    EXPECT_EQ((ViewDefaults{.zoom = 0.08f, .fit = Fit::None}).zoom_name(), "8%");
    EXPECT_EQ((ViewDefaults{.fit = Fit::Height}).zoom_name(), "fit-width");
}

TEST(ViewOptions, DisplayTokens) {
    EXPECT_EQ(parse_display_token("  TWO-PAGE "), (Display{PageLayout::TwoUp, false}));
    EXPECT_EQ(parse_display_token("continuous"), (Display{PageLayout::Single, true}));
    EXPECT_EQ(parse_display_token("single"), (Display{PageLayout::Single, false}));
    EXPECT_EQ(parse_display_token("two-up"), (Display{PageLayout::TwoUp, true}));
    EXPECT_EQ(parse_display_token("two-up-single"), (Display{PageLayout::TwoUp, false}));
    EXPECT_EQ(parse_display_token("cover"), std::nullopt);
    EXPECT_EQ(parse_display_token(""), std::nullopt);
}

TEST(ViewOptions, AnimationTokens) {
    EXPECT_EQ(parse_animation_effects("SYSTEM"), AnimationEffects::System);
    EXPECT_EQ(parse_animation_effects("Off"), AnimationEffects::Off);
    EXPECT_EQ(parse_animation_effects("on "), std::nullopt);
}

TEST(Images, GrayscaleUsesTheStraightColour) {
    ColorImage img = texture_image(3, 1, {255, 0, 0, 255, /**/ 10, 20, 30, 0, /**/ 64, 0, 0, 128});
    img = grayscale(std::move(img));
    EXPECT_EQ(img.rgba[0], 76); // 0.299 × 255 = 76.245
    EXPECT_EQ(img.rgba[3], 255);
    // Transparent: the stored channels, alpha kept.
    EXPECT_EQ(img.rgba[4], static_cast<int>(std::round(0.299 * 10 + 0.587 * 20 + 0.114 * 30)));
    EXPECT_EQ(img.rgba[7], 0);
    // Half alpha: straight red 127.5, luma 38.1, premultiplied again 19.1.
    EXPECT_EQ(img.rgba[8], 19);
    EXPECT_EQ(img.rgba[11], 128);
}

TEST(Images, TextureImageKeepsTheStoreOrPadsAShortOne) {
    render::Pixels px(2 * 2 * 4, 7);
    const auto* data = px.data();
    const ColorImage img = texture_image(2, 2, std::move(px));
    EXPECT_EQ(img.rgba.data(), data);
    const ColorImage short_img = texture_image(2, 2, render::Pixels(4, 9));
    EXPECT_EQ(short_img.rgba.size(), 16u);
    EXPECT_EQ(short_img.rgba[15], 0);
}

TEST(RenderKeys, ScaleKey) {
    EXPECT_EQ(scale_key(1.0f), 65536u);
    EXPECT_EQ(scale_key(1.25f), 81920u);
    EXPECT_EQ(scale_key(0.0f), 0u);
    EXPECT_EQ(scale_key(std::numeric_limits<float>::infinity()), KEY_OUT_OF_DATE - 1);
}

} // namespace
} // namespace quillery::canvas
