#include "raster/canvas.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillery::raster {
namespace {

using Px = std::array<int, 4>;

Px at(const Pixmap& p, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* q = p.data.data() + (std::size_t(y) * p.width + x) * 4;
    return {q[0], q[1], q[2], q[3]};
}

Path rect(double x0, double y0, double x1, double y1) {
    return Path::rectangle({x0, y0, x1, y1});
}

TEST(Canvas, SolidFillsArePremultipliedRgba) {
    Canvas c(10, 10);
    c.set_paint(SolidPaint{1, 0.5f, 0, 1});
    c.fill_path(rect(0, 0, 5, 10));
    c.set_paint(SolidPaint{1, 0, 0, 0.5f});
    c.fill_path(rect(5, 0, 10, 10));
    const Pixmap p = c.finish();
    EXPECT_EQ(at(p, 2, 2), (Px{255, 128, 0, 255}));
    EXPECT_EQ(at(p, 7, 2), (Px{128, 0, 0, 128}));
}

TEST(Canvas, BadMatricesAndGeometryDrawNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Canvas c(10, 10);
    c.set_paint(SolidPaint{0, 0, 0, 1});
    c.set_transform(Matrix{0, 0, 0, 0, 0, 0});
    c.fill_path(rect(0, 0, 10, 10));
    c.set_transform(Matrix{nan, 0, 0, 1, 0, 0});
    c.fill_path(rect(0, 0, 10, 10));
    c.set_transform(Matrix{});
    c.fill_path(rect(0, 0, nan, 10));
    // A paint transform that cannot be inverted.
    c.set_paint(GradientPaint{});
    c.set_paint_transform(Matrix{0, 0, 0, 0, 0, 0});
    c.fill_path(rect(0, 0, 10, 10));
    EXPECT_EQ(at(c.finish(), 5, 5), (Px{0, 0, 0, 0}));

    // A clip that is not usable clips everything away.
    Canvas d(10, 10);
    d.push_clip(rect(0, 0, nan, 10));
    d.set_paint(SolidPaint{0, 0, 0, 1});
    d.fill_all();
    d.pop_clip();
    EXPECT_EQ(at(d.finish(), 5, 5), (Px{0, 0, 0, 0}));
}

TEST(Canvas, FarCoordinatesAreCutNotWrapped) {
    Canvas c(20, 20);
    c.set_paint(SolidPaint{0, 0, 1, 1});
    c.fill_path(rect(-1e12, -1e12, 1e12, 10));
    const Pixmap p = c.finish();
    EXPECT_EQ(at(p, 0, 0), (Px{0, 0, 255, 255}));
    EXPECT_EQ(at(p, 19, 9), (Px{0, 0, 255, 255}));
    EXPECT_EQ(at(p, 19, 15), (Px{0, 0, 0, 0}));
}

TEST(Canvas, FarStrokesAreCutSegmentBySegment) {
    Canvas c(20, 20);
    c.set_paint(SolidPaint{1, 0, 0, 1});
    StrokeStyle s;
    s.width = 2;
    c.set_stroke(s);
    // An open polyline from far away across the canvas and out again, and
    // a second subpath far outside: no closing edge may appear.
    Path p;
    p.move_to({-1e9, 10});
    p.line_to({1e9, 10});
    p.line_to({1e9, 1e9});
    p.move_to({-1e9, -1e9});
    p.line_to({-1e9, 1e9});
    c.stroke_path(p);
    const Pixmap out = c.finish();
    EXPECT_EQ(at(out, 0, 10), (Px{255, 0, 0, 255}));
    EXPECT_EQ(at(out, 19, 9), (Px{255, 0, 0, 255}));
    EXPECT_EQ(at(out, 10, 3), (Px{0, 0, 0, 0}));
    EXPECT_EQ(at(out, 10, 17), (Px{0, 0, 0, 0}));
}

TEST(Canvas, ClipsAndLayersNeverCrossEachOther) {
    Canvas c(10, 10);
    c.push_clip(rect(0, 0, 5, 10));
    c.push_layer(BlendMode::Normal, 1, nullptr);
    c.pop_clip(); // the clip is outside the layer: ignored
    c.push_clip(rect(0, 0, 10, 5));
    EXPECT_EQ(c.depth(), 3u);
    c.pop_layer(); // drops the inner clip, then the layer
    EXPECT_EQ(c.depth(), 1u);
    c.pop_layer(); // no layer left: ignored
    EXPECT_EQ(c.depth(), 1u);
    c.set_paint(SolidPaint{1, 0, 0, 1});
    c.fill_all();
    c.pop_clip();
    c.pop_clip();                                // past the bottom: ignored
    c.push_layer(BlendMode::Normal, 1, nullptr); // left open: finish pops it
    const Pixmap p = c.finish();
    EXPECT_EQ(c.depth(), 0u);
    EXPECT_EQ(at(p, 2, 8), (Px{255, 0, 0, 255}));
    EXPECT_EQ(at(p, 7, 8), (Px{0, 0, 0, 0}));
}

TEST(Canvas, LayersCompositeWithBlendOpacityAndMask) {
    Canvas c(10, 10);
    c.set_paint(SolidPaint{1, 1, 0, 1});
    c.fill_all();
    c.push_layer(BlendMode::Multiply, 1, nullptr);
    c.set_paint(SolidPaint{0, 1, 1, 1});
    c.fill_all();
    c.pop_layer();
    EXPECT_EQ(at(c.finish(), 1, 1), (Px{0, 255, 0, 255}));

    auto mask = std::make_shared<Mask>();
    mask->width = mask->height = 10;
    mask->data.assign(100, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 5; ++x) mask->data[std::size_t(y) * 10 + x] = 255;
    Canvas d(10, 10);
    d.push_layer(BlendMode::Normal, 0.5f, mask);
    d.set_paint(SolidPaint{0, 0, 1, 1});
    d.fill_all();
    d.pop_layer();
    const Pixmap p = d.finish();
    EXPECT_EQ(at(p, 1, 1), (Px{0, 0, 128, 128}));
    EXPECT_EQ(at(p, 8, 1), (Px{0, 0, 0, 0}));
}

TEST(Canvas, TheCurrentMaskMasksEveryPaintAndCopyReplacesWithinIt) {
    auto mask = std::make_shared<Mask>();
    mask->width = mask->height = 10;
    mask->data.assign(100, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 5; ++x) mask->data[std::size_t(y) * 10 + x] = 255;

    Canvas c(10, 10);
    c.set_paint(SolidPaint{1, 0, 0, 1});
    c.fill_all();
    c.set_mask(mask);
    c.set_paint(SolidPaint{0, 0, 1, 1});
    c.fill_path(rect(0, 0, 10, 10));
    Pixmap p = c.finish();
    EXPECT_EQ(at(p, 2, 2), (Px{0, 0, 255, 255}));
    EXPECT_EQ(at(p, 7, 2), (Px{255, 0, 0, 255}));

    // Copy with a mask: replaced inside shape × mask, untouched elsewhere.
    Canvas d(10, 10);
    d.set_paint(SolidPaint{1, 0, 0, 1});
    d.fill_all();
    d.set_mask(mask);
    d.set_blend({Compose::Copy, BlendMode::Normal});
    d.set_paint(SolidPaint{0, 0, 1, 0.5f});
    d.fill_path(rect(0, 0, 10, 5));
    p = d.finish();
    EXPECT_EQ(at(p, 2, 2), (Px{0, 0, 128, 128}));
    EXPECT_EQ(at(p, 2, 7), (Px{255, 0, 0, 255}));
    EXPECT_EQ(at(p, 7, 2), (Px{255, 0, 0, 255}));
}

TEST(Canvas, MaskedPaintsKeepTheirTransformAndTheMaskItsPlace) {
    // The mask lets through device columns 0..14.
    auto mask = std::make_shared<Mask>();
    mask->width = mask->height = 20;
    mask->data.assign(400, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 15; ++x) mask->data[std::size_t(y) * 20 + x] = 255;
    for (Compose compose : {Compose::SourceOver, Compose::Copy}) {
        Canvas c(20, 20);
        c.set_mask(mask);
        c.set_blend({compose, BlendMode::Normal});
        c.set_transform(Matrix{2, 0, 0, 2, 0, 0});
        c.set_paint(SolidPaint{0, 0, 1, 1});
        c.fill_path(rect(0, 0, 10, 10));
        const Pixmap p = c.finish();
        EXPECT_EQ(at(p, 1, 1), (Px{0, 0, 255, 255})) << int(compose);
        EXPECT_EQ(at(p, 13, 18), (Px{0, 0, 255, 255})) << int(compose);
        EXPECT_EQ(at(p, 16, 18), (Px{0, 0, 0, 0})) << int(compose);
    }
}

TEST(Canvas, CopyReplacesWithinTheShapeOnly) {
    Canvas c(10, 10);
    c.set_paint(SolidPaint{1, 0, 0, 1});
    c.fill_all();
    c.set_blend({Compose::Copy, BlendMode::Normal});
    c.set_paint(SolidPaint{0, 0, 0, 0});
    c.fill_path(rect(0, 0, 5, 10));
    const Pixmap p = c.finish();
    EXPECT_EQ(at(p, 2, 2), (Px{0, 0, 0, 0}));
    EXPECT_EQ(at(p, 7, 2), (Px{255, 0, 0, 255}));
}

TEST(Canvas, AliasingThresholdLeavesNoPartialPixels) {
    for (bool aliased : {false, true}) {
        Canvas c(10, 10);
        if (aliased) c.set_aliasing_threshold(1);
        c.set_paint(SolidPaint{0, 0, 0, 1});
        c.fill_path(rect(0, 0, 4.5, 10));
        const int alpha = at(c.finish(), 4, 5)[3];
        if (aliased)
            EXPECT_TRUE(alpha == 0 || alpha == 255) << alpha;
        else
            EXPECT_NEAR(alpha, 128, 2);
    }
}

TEST(Canvas, GradientAndImagePaints) {
    Canvas c(100, 10);
    GradientPaint g;
    g.x0 = 10, g.x1 = 90;
    g.stops = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
    c.set_paint(g);
    c.fill_all();
    Pixmap p = c.finish();
    EXPECT_EQ(at(p, 2, 5), (Px{255, 0, 0, 255}));  // padded
    EXPECT_EQ(at(p, 97, 5), (Px{0, 0, 255, 255})); // padded
    EXPECT_NEAR(at(p, 50, 5)[0], 128, 3);

    // A 2 × 1 tile repeated, placed by the paint transform.
    auto tile = std::make_shared<Pixmap>(*Pixmap::make(2, 1));
    tile->data = {255, 0, 0, 255, 0, 0, 0, 0};
    Canvas d(8, 2);
    d.set_paint(ImagePaint{tile, Extend::Repeat, Extend::Repeat, Quality::Low, 1});
    d.set_paint_transform(Matrix{1, 0, 0, 1, 1, 0});
    d.fill_all();
    p = d.finish();
    EXPECT_EQ(at(p, 0, 0), (Px{0, 0, 0, 0}));
    EXPECT_EQ(at(p, 1, 0), (Px{255, 0, 0, 255}));
    EXPECT_EQ(at(p, 3, 1), (Px{255, 0, 0, 255}));
    EXPECT_EQ(at(p, 4, 1), (Px{0, 0, 0, 0}));
}

TEST(Canvas, StrokesFollowTheStyle) {
    Canvas c(20, 20);
    c.set_paint(SolidPaint{0, 0, 0, 1});
    StrokeStyle s;
    s.width = 2;
    s.dash = {4, 4};
    c.set_stroke(s);
    Path line;
    line.move_to({0, 10});
    line.line_to({20, 10});
    c.stroke_path(line);
    const Pixmap p = c.finish();
    EXPECT_EQ(at(p, 1, 9)[3], 255);
    EXPECT_EQ(at(p, 5, 9)[3], 0);
    EXPECT_EQ(at(p, 9, 9)[3], 255);
    EXPECT_EQ(at(p, 1, 12)[3], 0);
}

TEST(Canvas, MasksFromPixmaps) {
    Pixmap p = *Pixmap::make(2, 1);
    p.data = {255, 255, 255, 255, 0, 0, 128, 128};
    const Mask alpha = Mask::from_pixmap(p, MaskKind::Alpha);
    EXPECT_EQ(alpha.data, (std::vector<std::uint8_t>{255, 128}));
    const Mask luma = Mask::from_pixmap(p, MaskKind::Luminosity);
    EXPECT_EQ(luma.data[0], 255);
    EXPECT_EQ(luma.data[1], 14); // 0.11 × 128
}

TEST(Canvas, OversizedCanvasesDrawAtAReducedResolution) {
    Canvas c(40'000, 4);
    EXPECT_LT(c.resolution(), 1.0);
    EXPECT_FALSE(c.failed());
    c.set_paint(SolidPaint{0, 1, 0, 1});
    c.fill_path(rect(20'000, 0, 40'000, 4));
    const Pixmap p = c.finish();
    ASSERT_EQ(p.width, 40'000u);
    EXPECT_EQ(at(p, 30'000, 2), (Px{0, 255, 0, 255}));
    EXPECT_EQ(at(p, 10'000, 2), (Px{0, 0, 0, 0}));
    EXPECT_EQ(at(p, 39'999, 3), (Px{0, 255, 0, 255}));
}

TEST(Canvas, DrawsInTheCallersMemoryWhenGivenIt) {
    std::vector<std::uint8_t> target(4 * 2 * 4, 9);
    Canvas c(4, 2, {}, target);
    c.set_paint(SolidPaint{1, 0.5f, 0, 0.5f});
    c.fill_path(rect(0, 0, 2, 2));
    ASSERT_TRUE(c.finish(target));
    EXPECT_EQ((Px{target[0], target[1], target[2], target[3]}), (Px{128, 64, 0, 128}));
    EXPECT_EQ((Px{target[12], target[13], target[14], target[15]}), (Px{0, 0, 0, 0}));
}

TEST(Canvas, FinishWantsTheExactBufferLength) {
    Canvas c(3, 3);
    std::vector<std::uint8_t> short_buffer(3 * 3 * 4 - 1, 7);
    EXPECT_FALSE(c.finish(short_buffer));
    EXPECT_EQ(short_buffer[0], 7);
}

} // namespace
} // namespace quillery::raster
