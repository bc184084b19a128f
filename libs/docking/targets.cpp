#include "docking/targets.hpp"

#include <algorithm>
#include <cmath>

namespace quillery::docking {

std::optional<Zone> drop_zone(const Box2& rect, float band, Point p) {
    if (!usable(rect) || !std::isfinite(p.x) || !std::isfinite(p.y) || !contains(rect, p) ||
        !std::isfinite(band) || band < 0.0F)
        return std::nullopt;
    if (p.y < rect.y0 + std::min(band, rect.height()))
        return Zone::Center;
    float fx = (p.x - rect.x0) / rect.width();
    float fy = (p.y - rect.y0) / rect.height();
    Zone zone = Zone::Left;
    float d = fx;
    if (fx > 1 - fx) {
        zone = Zone::Right;
        d = 1 - fx;
    }
    if (d > fy) {
        zone = Zone::Top;
        d = fy;
    }
    if (d > 1 - fy) {
        zone = Zone::Bottom;
        d = 1 - fy;
    }
    return d > 0.25F ? Zone::Center : zone;
}

std::optional<Box2> zone_rect(const Box2& r, Zone zone) {
    if (!usable(r))
        return std::nullopt;
    float mx = r.x0 + r.width() / 2;
    float my = r.y0 + r.height() / 2;
    switch (zone) {
    case Zone::Center: return r;
    case Zone::Left: return Box2{r.x0, r.y0, mx, r.y1};
    case Zone::Right: return Box2{mx, r.y0, r.x1, r.y1};
    case Zone::Top: return Box2{r.x0, r.y0, r.x1, my};
    case Zone::Bottom: return Box2{r.x0, my, r.x1, r.y1};
    }
    return std::nullopt;
}

Box2 clamp_float(const Box2& rect, const Box2& area) {
    if (!usable(area))
        return rect;
    float w = std::min(std::max(rect.width(), 1.0F), area.width());
    float h = std::min(std::max(rect.height(), 1.0F), area.height());
    float x = std::min(std::max(rect.x0, area.x0), area.x1 - w);
    float y = std::min(std::max(rect.y0, area.y0), area.y1 - h);
    return {x, y, x + w, y + h};
}

std::pair<float, float> split_range(float a, float fmin, float fmax, float smin, float smax) {
    float s = 1;
    if (fmin + smin > a)
        s = a / std::max(fmin + smin, 1.0F);
    float lo = std::min(fmin * s, a);
    float hi = std::min(std::max(a - smin * s, lo), a);
    float lo2 = std::max(lo, a - smax);
    float hi2 = std::min(hi, fmax);
    if (lo2 <= hi2)
        return {lo2, hi2};
    return {lo, hi};
}

} // namespace quillery::docking
