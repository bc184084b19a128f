// The transform of one laid-out page between the screen, page fractions, page
// view coordinates and the page's user space. The page pass builds one per
// drawn page and every tool converts through it, so all tools handle the four
// view rotations alike.
#pragma once

#include <array>
#include <cstdint>

#include "canvas/geometry.hpp"
#include "canvas/pages.hpp"

namespace quillery::canvas {

// RGBA bytes, straight.
struct Rgba {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    bool operator==(const Rgba&) const = default;
};

// A textured quadrilateral: triangles (0, 1, 2) and (0, 2, 3).
struct Quad {
    struct Vertex {
        Point pos;
        Point uv;
        Rgba colour;
    };
    std::array<Vertex, 4> v;
};

struct PageXform {
    Rect rect;                   // on screen, after the view rotation
    float width = 1, height = 1; // displayed page size in points, each >= 1
    std::uint16_t rotation = 0;  // view rotation

    static PageXform make(Rect rect, float width, float height, int rotation);

    Point norm_to_screen(float u, float v) const;
    // Page view coordinates (points) of a screen point.
    Point screen_to_view(Point p) const;
    // The screen rectangle of a rectangle of the page's user space.
    Rect user_rect(const PageInfo& page, float x0, float y0, float x1, float y1) const;
    // The whole texture over the part (left, top)-(right, bottom) of the page
    // (page fractions): page rasters use (0, 0, 1, 1), tiles their part.
    Quad image_quad(float left, float top, float right, float bottom) const;
    // The whole texture over a user-space rectangle, the image turned by
    // `image_rotation` degrees, tinted.
    Quad user_image_quad(const PageInfo& page, const std::array<double, 4>& r, long image_rotation,
                         Rgba tint) const;
};

} // namespace quillery::canvas
