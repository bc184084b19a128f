#include "canvas/xform.hpp"

#include <algorithm>
#include <cmath>

namespace quillery::canvas {

namespace {

// Page fractions of a user-space point through the page box; the box sides
// are held to at least `min_side` so a degenerate box cannot divide by zero.
Point user_to_fraction(const PageInfo& page, double x, double y, double min_side) {
    const double w = std::max(static_cast<double>(page.x1) - page.x0, min_side);
    const double h = std::max(static_cast<double>(page.y1) - page.y0, min_side);
    return {static_cast<float>((x - page.x0) / w), static_cast<float>((page.y1 - y) / h)};
}

} // namespace

std::array<double, 2> PageInfo::view_to_user(float vx, float vy) const {
    const float w = std::max(width, 0.001f);
    const float h = std::max(height, 0.001f);
    const Point f = unturn({vx / w, vy / h}, rotation);
    const double bw = static_cast<double>(x1) - x0;
    const double bh = static_cast<double>(y1) - y0;
    return {x0 + f.x * bw, y1 - f.y * bh};
}

std::array<double, 8> PageInfo::view_rect_to_quad(float rx0, float ry0, float rx1,
                                                  float ry1) const {
    const auto ul = view_to_user(rx0, ry0);
    const auto ur = view_to_user(rx1, ry0);
    const auto ll = view_to_user(rx0, ry1);
    const auto lr = view_to_user(rx1, ry1);
    return {ul[0], ul[1], ur[0], ur[1], ll[0], ll[1], lr[0], lr[1]};
}

PageXform PageXform::make(Rect rect, float width, float height, int rotation) {
    return PageXform{rect, std::max(width, 1.0f), std::max(height, 1.0f),
                     normal_rotation(rotation)};
}

Point PageXform::norm_to_screen(float u, float v) const {
    const Point t = turn({u, v}, rotation);
    return {rect.min.x + (rect.max.x - rect.min.x) * t.x,
            rect.min.y + (rect.max.y - rect.min.y) * t.y};
}

Point PageXform::screen_to_view(Point p) const {
    const Point c{(p.x - rect.min.x) / std::max(rect.max.x - rect.min.x, 0.001f),
                  (p.y - rect.min.y) / std::max(rect.max.y - rect.min.y, 0.001f)};
    const Point u = unturn(c, rotation);
    return {u.x * width, u.y * height};
}

Rect PageXform::user_rect(const PageInfo& page, float x0, float y0, float x1, float y1) const {
    // norm_to_screen applies the view rotation after the page's own.
    const Point a = turn(user_to_fraction(page, x0, y0, 1.0), page.rotation);
    const Point b = turn(user_to_fraction(page, x1, y1, 1.0), page.rotation);
    const Point sa = norm_to_screen(a.x, a.y);
    Point sb = norm_to_screen(b.x, b.y);
    if (std::isnan(sb.x)) sb.x = sa.x;
    if (std::isnan(sb.y)) sb.y = sa.y;
    return Rect{{std::min(sa.x, sb.x), std::min(sa.y, sb.y)},
                {std::max(sa.x, sb.x), std::max(sa.y, sb.y)}};
}

Quad PageXform::image_quad(float left, float top, float right, float bottom) const {
    const Point corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    const Point uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Quad q;
    for (int i = 0; i < 4; ++i)
        q.v[i] = {norm_to_screen(corners[i].x, corners[i].y), uvs[i], Rgba{}};
    return q;
}

Quad PageXform::user_image_quad(const PageInfo& page, const std::array<double, 4>& r,
                                long image_rotation, Rgba tint) const {
    const double x0 = r[0], y0 = r[1], x1 = r[2], y1 = r[3];
    // Texture corners top-left, top-right, bottom-right, bottom-left placed on
    // the user-space rectangle (y up) for each image rotation.
    std::array<std::array<double, 2>, 4> at;
    switch (image_rotation) {
    case 90: at = {{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}}; break;
    case 180: at = {{{x1, y0}, {x0, y0}, {x0, y1}, {x1, y1}}}; break;
    case 270: at = {{{x1, y1}, {x1, y0}, {x0, y0}, {x0, y1}}}; break;
    default: at = {{{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}}; break;
    }
    const Point uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Quad q;
    for (int i = 0; i < 4; ++i) {
        Point f = turn(user_to_fraction(page, at[i][0], at[i][1], 0.001), page.rotation);
        f = {f.x * page.width / width, f.y * page.height / height};
        q.v[i] = {norm_to_screen(f.x, f.y), uvs[i], tint};
    }
    return q;
}

} // namespace quillery::canvas
