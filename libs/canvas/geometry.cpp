#include "canvas/geometry.hpp"

#include <algorithm>

namespace quillery::canvas {

float distance_sq(const Rect& r, Point p) {
    if (r.is_empty()) return std::numeric_limits<float>::infinity();
    const float dx = std::max({r.min.x - p.x, 0.0f, p.x - r.max.x});
    const float dy = std::max({r.min.y - p.y, 0.0f, p.y - r.max.y});
    return dx * dx + dy * dy;
}

std::uint16_t normal_rotation(int degrees) {
    switch (degrees) {
    case 90:
    case 180:
    case 270: return static_cast<std::uint16_t>(degrees);
    default: return 0;
    }
}

Point turn(Point uv, int rotation) {
    switch (normal_rotation(rotation)) {
    case 90: return {1 - uv.y, uv.x};
    case 180: return {1 - uv.x, 1 - uv.y};
    case 270: return {uv.y, 1 - uv.x};
    default: return uv;
    }
}

Point unturn(Point uv, int rotation) {
    switch (normal_rotation(rotation)) {
    case 90: return {uv.y, 1 - uv.x};
    case 180: return {1 - uv.x, 1 - uv.y};
    case 270: return {1 - uv.y, uv.x};
    default: return uv;
    }
}

} // namespace quillery::canvas
