#include "raster/color_replacement.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quillery::raster {
namespace {

const ColorReplacement white_on_black{false, true, {255, 255, 255}, {0, 0, 0}};

TEST(ColorReplacement, MapsByLuminance) {
    struct Case {
        ColorReplacement r;
        Rgba8 in;
        bool is_text;
        Rgba8 out;
    };
    const ColorReplacement only_black{true, true, {255, 255, 255}, {0, 0, 0}};
    const ColorReplacement text_only{false, false, {255, 255, 0}, {0, 0, 0}};
    const ColorReplacement black_on_white{false, true, {0, 0, 0}, {255, 255, 255}};
    const Case cases[] = {
        {white_on_black, {0, 0, 0, 255}, true, {255, 255, 255, 255}},
        {white_on_black, {255, 255, 255, 255}, false, {0, 0, 0, 255}},
        {white_on_black, {0, 0, 0, 128}, true, {255, 255, 255, 128}},   // alpha kept
        {only_black, {128, 128, 128, 255}, true, {128, 128, 128, 255}}, // L ≈ 0.502 kept
        {only_black, {20, 20, 20, 255}, true, {235, 235, 235, 255}},    // L ≈ 0.078
        {text_only, {255, 0, 0, 255}, false, {255, 0, 0, 255}},         // line art kept
        {text_only, {255, 0, 0, 255}, true, {201, 201, 0, 255}},        // L = 0.2126
        {black_on_white, {255, 0, 0, 255}, false, {54, 54, 54, 255}},   // grey of luminance
    };
    for (const Case& c : cases) EXPECT_EQ(c.r.map(c.in, c.is_text), c.out);
}

TEST(ColorReplacement, QuantizesHalfUpAndClamps) {
    EXPECT_EQ(quantize({0.5f, 0, 1, 1}), (Rgba8{128, 0, 255, 255}));
    EXPECT_EQ(quantize({-1, 2, NAN, 0.999f}), (Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(quantize({0.001f, 0.002f, 0, 0}), (Rgba8{0, 1, 0, 0}));
}

} // namespace
} // namespace quillery::raster
