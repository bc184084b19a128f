// Points and rectangles of the page canvas, and the quarter-turn rule that
// every conversion between a page and the screen shares.
//
// Screen points are the interface's logical units, y downward. A page
// fraction (u, v) runs 0..1 across and down the page as displayed.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace quillery::canvas {

struct Point {
    float x = 0;
    float y = 0;
    bool operator==(const Point&) const = default;
    bool finite() const { return std::isfinite(x) && std::isfinite(y); }
};

inline Point operator+(Point a, Point b) {
    return {a.x + b.x, a.y + b.y};
}
inline Point operator-(Point a, Point b) {
    return {a.x - b.x, a.y - b.y};
}

// Minimum and maximum corners. The empty rectangle has its minimum at
// +infinity and its maximum at -infinity, so it contains nothing and any
// union with it is the other operand.
struct Rect {
    Point min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    Point max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};

    static Rect empty() { return {}; }
    static Rect from_min_max(Point a, Point b) { return Rect{a, b}; }
    static Rect from_min_size(Point a, float w, float h) { return Rect{a, {a.x + w, a.y + h}}; }

    bool is_empty() const { return !(min.x <= max.x) || !(min.y <= max.y); }
    bool is_positive() const { return min.x < max.x && min.y < max.y; }
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    Point center() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
    // Edges included.
    bool contains(Point p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
    bool operator==(const Rect&) const = default;
};

// Squared distance from a point to a rectangle: 0 inside, infinity for an
// empty (inverted) rectangle, so such a rectangle is never the nearest.
float distance_sq(const Rect& r, Point p);

// Index of the rectangle nearest to p (the earlier one on a tie), or -1 when
// every rectangle is empty or there is none. `rect_of` maps an item to its
// rectangle.
template <class Items, class RectOf>
long nearest_index(const Items& items, Point p, RectOf rect_of) {
    long best = -1;
    float best_d = std::numeric_limits<float>::infinity();
    long i = 0;
    for (const auto& item : items) {
        const float d = distance_sq(rect_of(item), p);
        if (d < best_d) {
            best_d = d;
            best = i;
        }
        ++i;
    }
    return best;
}

// Any rotation other than 90, 180 or 270 counts as 0.
std::uint16_t normal_rotation(int degrees);

// Turns a page fraction clockwise by a quarter-turn rotation.
Point turn(Point uv, int rotation);
// Turns a result of `turn` back.
Point unturn(Point uv, int rotation);

} // namespace quillery::canvas
