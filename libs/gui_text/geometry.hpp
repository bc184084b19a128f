// Small geometry and colour records of the interface's text layer, and the two
// snapping rules of text geometry.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace quillery::gui_text {

struct Vec2 {
    float x = 0.0F;
    float y = 0.0F;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    bool operator==(const Vec2&) const = default;
};

// An axis-aligned rectangle; `nothing()` is the empty one that any union replaces.
struct Rect {
    Vec2 min;
    Vec2 max;

    static Rect nothing() {
        constexpr float inf = std::numeric_limits<float>::infinity();
        return {{inf, inf}, {-inf, -inf}};
    }
    static Rect from_min_size(Vec2 min, Vec2 size) { return {min, min + size}; }
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    bool is_positive() const { return min.x < max.x && min.y < max.y; }
    // Grows to include a point; NaN coordinates are ignored (fmin/fmax skip NaN).
    void extend_with(Vec2 p) {
        min.x = std::fmin(min.x, p.x);
        min.y = std::fmin(min.y, p.y);
        max.x = std::fmax(max.x, p.x);
        max.y = std::fmax(max.y, p.y);
    }
    Rect united(const Rect& o) const {
        return {{std::fmin(min.x, o.min.x), std::fmin(min.y, o.min.y)},
                {std::fmax(max.x, o.max.x), std::fmax(max.y, o.max.y)}};
    }
    Rect translated(Vec2 d) const { return {min + d, max + d}; }
    bool operator==(const Rect&) const = default;
};

// Straight (not premultiplied) 8-bit RGBA; all zero is "no colour".
struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    static constexpr Color32 rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                  std::uint8_t a = 255) {
        return {r, g, b, a};
    }
    bool is_transparent() const { return r == 0 && g == 0 && b == 0 && a == 0; }
    bool operator==(const Color32&) const = default;
};

// Rounds half away from zero, as every snapping rule of the layer does.
inline float round_half_away(float v) { return std::round(v); }

// Round to whole physical pixels.
inline float snap_to_pixel(float v, float pixels_per_point) {
    return round_half_away(v * pixels_per_point) / pixels_per_point;
}
inline float floor_to_pixel(float v, float pixels_per_point) {
    return std::floor(v * pixels_per_point) / pixels_per_point;
}
// Round to the GUI grid of 1/32 point.
inline float snap_to_gui(float v) { return round_half_away(v * 32.0F) / 32.0F; }

} // namespace quillery::gui_text
