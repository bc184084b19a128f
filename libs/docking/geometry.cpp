#include "docking/geometry.hpp"

#include <algorithm>
#include <cmath>

namespace quillery::docking {

namespace {
bool usable_length(float v) { return std::isfinite(v) && v >= 0.0F; }
} // namespace

std::optional<SplitLayout> split_rect(const Box2& r, SplitAxis axis, SplitSize size,
                                      float thickness, float minimum) {
    for (float v : {r.x0, r.y0, r.x1, r.y1, r.width(), r.height()})
        if (!std::isfinite(v))
            return std::nullopt;
    if (r.x1 < r.x0 || r.y1 < r.y0 || !usable_length(thickness) || !usable_length(minimum) ||
        !std::isfinite(size.value))
        return std::nullopt;
    bool horizontal = axis == SplitAxis::Horizontal;
    double e = horizontal ? r.width() : r.height();
    double t = std::min<double>(thickness, e);
    double a = e - t;
    double target = 0;
    switch (size.kind) {
    case SplitSize::Kind::Ratio: target = double(size.value) * a; break;
    case SplitSize::Kind::FixedFirst: target = size.value; break;
    case SplitSize::Kind::FixedSecond: target = a - double(size.value); break;
    }
    double lo = std::min<double>(minimum, a / 2);
    double f = std::clamp(target, lo, a - lo);
    SplitLayout out;
    out.first_extent = static_cast<float>(f);
    out.available = static_cast<float>(a);
    if (horizontal) {
        float p = std::min(static_cast<float>(r.x0 + f), r.x1);
        float q = std::min(static_cast<float>(p + t), r.x1);
        out.first = {r.x0, r.y0, p, r.y1};
        out.handle = {p, r.y0, q, r.y1};
        out.second = {q, r.y0, r.x1, r.y1};
    } else {
        float p = std::min(static_cast<float>(r.y0 + f), r.y1);
        float q = std::min(static_cast<float>(p + t), r.y1);
        out.first = {r.x0, r.y0, r.x1, p};
        out.handle = {r.x0, p, r.x1, q};
        out.second = {r.x0, q, r.x1, r.y1};
    }
    return out;
}

std::optional<SplitSize> SplitLayout::resized(SplitSize size, float delta, float minimum) const {
    if (!std::isfinite(size.value) || !std::isfinite(delta) || !usable_length(minimum) ||
        !(available > 0.0F))
        return std::nullopt;
    double a = available;
    double lo = std::min<double>(minimum, a / 2);
    double n = std::clamp(double(first_extent) + delta, lo, a - lo);
    switch (size.kind) {
    case SplitSize::Kind::Ratio: return SplitSize::ratio(static_cast<float>(n / a));
    case SplitSize::Kind::FixedFirst: return SplitSize::fixed_first(static_cast<float>(n));
    case SplitSize::Kind::FixedSecond: return SplitSize::fixed_second(static_cast<float>(a - n));
    }
    return std::nullopt;
}

bool usable(const Box2& r) {
    for (float v : {r.x0, r.y0, r.x1, r.y1})
        if (!std::isfinite(v))
            return false;
    float w = r.width();
    float h = r.height();
    return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0 && w <= max_extent &&
           h <= max_extent;
}

Rect float_rect(const Box2& source, const Box2& content) {
    constexpr float offset = 24.0F;
    float x = source.x0 + offset;
    float y = source.y0 + offset;
    float w = source.width();
    float h = source.height();
    if (usable(content)) {
        auto fit_axis = [](float& pos, float& size, float lo, float hi) {
            size = std::min(std::max(size, 1.0F), hi - lo);
            pos = std::min(std::max(pos, lo), hi - size);
        };
        fit_axis(x, w, content.x0, content.x1);
        fit_axis(y, h, content.y0, content.y1);
    }
    return {x, y, w, h};
}

} // namespace quillery::docking
