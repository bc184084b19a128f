#include "canvas/xform.hpp"

#include <gtest/gtest.h>

namespace quillery::canvas {
namespace {

constexpr int ROTATIONS[] = {0, 90, 180, 270};

void expect_near(Point a, Point b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

// The page on screen at a zoom: 4/3 screen points per page point, the sides
// exchanged at quarter turns.
PageXform laid_out(float w, float h, float zoom, int rotation) {
    const float k = zoom * 4.0f / 3.0f;
    const bool sideways = rotation == 90 || rotation == 270;
    const float sw = (sideways ? h : w) * k, sh = (sideways ? w : h) * k;
    return PageXform::make(Rect::from_min_size({37, 211}, sw, sh), w, h, rotation);
}

// A page with the box (x0, y0, x1, y1) and its own rotation.
PageInfo rotated_page(std::array<float, 4> box, int rotation) {
    PageInfo info;
    info.x0 = box[0], info.y0 = box[1], info.x1 = box[2], info.y1 = box[3];
    const bool sideways = rotation % 180 != 0;
    info.width = sideways ? box[3] - box[1] : box[2] - box[0];
    info.height = sideways ? box[2] - box[0] : box[3] - box[1];
    info.rotation = static_cast<std::uint16_t>(rotation);
    return info;
}

TEST(PageXform, QuarterTurnCorners) {
    const PageXform x = PageXform::make(Rect{{10, 20}, {110, 220}}, 150, 75, 90);
    expect_near(x.norm_to_screen(0, 0), {110, 20});  // top-right
    expect_near(x.norm_to_screen(1, 0), {110, 220}); // bottom-right
    expect_near(x.norm_to_screen(0, 1), {10, 20});
}

TEST(PageXform, ScreenToViewInvertsNormToScreenAtEveryRotationAndZoom) {
    const Point fractions[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.25f, 0.75f}, {0.6f, 0.1f}};
    for (int rotation : ROTATIONS)
        for (float zoom : {0.08f, 0.5f, 1.0f, 1.25f, 4.0f, 64.0f})
            for (Point f : fractions) {
                SCOPED_TRACE(testing::Message() << "rotation " << rotation << " zoom " << zoom);
                const PageXform x = laid_out(612, 792, zoom, rotation);
                const Point view = x.screen_to_view(x.norm_to_screen(f.x, f.y));
                expect_near(view, {f.x * 612, f.y * 792}, 0.05f);
            }
}

TEST(PageXform, ZeroWidthRectDividesByAFloor) {
    const PageXform x = PageXform::make(Rect{{5, 5}, {5, 105}}, 100, 100, 0);
    const Point v = x.screen_to_view({5.001f, 55});
    EXPECT_TRUE(v.finite());
    EXPECT_NEAR(v.x, 100.0f, 1.0f); // 0.001 / 0.001 of the width
}

TEST(PageXform, WholePageBoxIsTheScreenRectAtEveryPageAndViewRotation) {
    for (int page_rotation : ROTATIONS)
        for (int view_rotation : ROTATIONS) {
            SCOPED_TRACE(testing::Message() << page_rotation << "/" << view_rotation);
            const PageInfo info = rotated_page({10, 20, 410, 620}, page_rotation);
            const PageXform x = laid_out(info.width, info.height, 1.5f, view_rotation);
            const Rect r = x.user_rect(info, 10, 20, 410, 620);
            expect_near(r.min, x.rect.min, 0.01f);
            expect_near(r.max, x.rect.max, 0.01f);
        }
}

TEST(PageXform, UserRectOfAZeroSizeBoxCountsAsOneUnit) {
    PageInfo info;
    info.x0 = info.x1 = 0;
    info.y0 = info.y1 = 0;
    const PageXform x = PageXform::make(Rect{{0, 0}, {100, 100}}, 1, 1, 0);
    const Rect r = x.user_rect(info, 0, 0, 1, -1);
    expect_near(r.min, {0, 0});
    expect_near(r.max, {100, 100});
}

TEST(PageXform, UserPointLandsWhereTheViewRectSays) {
    // A user-space point's screen position agrees with view_to_user.
    for (int page_rotation : ROTATIONS)
        for (int view_rotation : ROTATIONS) {
            const PageInfo info = rotated_page({0, 0, 300, 500}, page_rotation);
            const PageXform x = laid_out(info.width, info.height, 1, view_rotation);
            const auto user = info.view_to_user(30, 40);
            const Rect r =
                x.user_rect(info, static_cast<float>(user[0]), static_cast<float>(user[1]),
                            static_cast<float>(user[0]), static_cast<float>(user[1]));
            expect_near(x.screen_to_view(r.min), {30, 40}, 0.05f);
        }
}

TEST(PageXform, ImageQuadCoversThePageInTextureOrder) {
    const PageXform x = PageXform::make(Rect{{0, 0}, {200, 100}}, 100, 200, 90);
    const Quad q = x.image_quad(0, 0, 1, 1);
    // The texture's top-left corner goes to the page's top-left, which the
    // quarter turn puts at the screen's top-right.
    expect_near(q.v[0].pos, {200, 0});
    expect_near(q.v[0].uv, {0, 0});
    expect_near(q.v[2].pos, {0, 100});
}

TEST(PageXform, UserImageTurnedHalfWayIsUpsideDownInTheSameRect) {
    PageInfo info;
    info.x0 = 0, info.y0 = 0, info.x1 = 100, info.y1 = 100;
    info.width = info.height = 100;
    const PageXform x = PageXform::make(Rect{{0, 0}, {100, 100}}, 100, 100, 0);
    const Quad upright = x.user_image_quad(info, {10, 10, 50, 30}, 0, Rgba{});
    const Quad turned = x.user_image_quad(info, {10, 10, 50, 30}, 180, Rgba{1, 2, 3, 4});
    for (int i = 0; i < 4; ++i) expect_near(turned.v[i].pos, upright.v[(i + 2) % 4].pos);
    EXPECT_EQ(turned.v[0].colour, (Rgba{1, 2, 3, 4}));
    expect_near(upright.v[0].pos, {10, 70});
}

TEST(Geometry, TurnAndUnturnAreInverse) {
    for (int r : {0, 90, 180, 270, 45}) expect_near(unturn(turn({0.2f, 0.7f}, r), r), {0.2f, 0.7f});
    expect_near(turn({0.2f, 0.7f}, 45), {0.2f, 0.7f}); // other rotations count as 0
}

TEST(Geometry, NearestSkipsEmptyRectsAndPrefersTheEarlier) {
    const std::vector<Rect> rects = {Rect::empty(), Rect{{0, 0}, {10, 10}},
                                     Rect{{20, 0}, {30, 10}}};
    EXPECT_EQ(nearest_index(rects, Point{15, 5}, [](const Rect& r) { return r; }), 1);
    EXPECT_EQ(nearest_index(std::vector<Rect>{Rect::empty()}, Point{0, 0},
                            [](const Rect& r) { return r; }),
              -1);
}

} // namespace
} // namespace quillery::canvas
