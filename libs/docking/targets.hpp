// Where a dragged tab lands: drop zones of a group, the registered drop
// targets of a frame and the candidate action a release would make. Pure
// functions over rectangles, so every rule is tested without a window.
#pragma once

#include "docking/actions.hpp"
#include "docking/geometry.hpp"

#include <optional>
#include <vector>

namespace quillery::docking {

struct Point {
    float x = 0, y = 0;
};

inline bool contains(const Box2& r, Point p) {
    return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1;
}

// The edge zone (within a quarter of the side) or Center of a pointer in a
// group; a band along the top edge always means Center. None for unusable
// input or a pointer outside.
std::optional<Zone> drop_zone(const Box2& rect, float band, Point pointer);

// The part of the group a zone covers: all of it, or a half.
std::optional<Box2> zone_rect(const Box2& rect, Zone zone);

// Keeps a floating window inside the area; one larger than the area takes
// exactly the area. An unusable area leaves the rectangle as it is.
Box2 clamp_float(const Box2& rect, const Box2& area);

inline Box2 box_of(const Rect& r) { return {r[0], r[1], r[0] + r[2], r[1] + r[3]}; }
inline Rect rect_of(const Box2& b) { return {b.x0, b.y0, b.width(), b.height()}; }

template <class P>
struct DropTarget {
    std::vector<std::pair<P, Box2>> tabs; // strip order; hidden tabs have an empty box
    Box2 rect;
    std::optional<Box2> header; // where tabs can be dropped between tabs
    bool docked = true;
    bool accepts = true;
    P anchor{};
};

template <class P>
struct DropChoice {
    Placement<P> placement;
    P anchor{};
    Box2 highlight;
    std::optional<float> bar_x; // insertion bar of a strip drop
};

// The target under the pointer (the last registered first, so the frontmost
// floating window wins) and what dropping `panel` there means; none when the
// pointer is over no target or the target refuses it.
template <class P>
std::optional<DropChoice<P>> resolve_drop(const std::vector<DropTarget<P>>& targets, const P& panel,
                                          Point pointer) {
    if (targets.empty() || targets.size() > max_panels || !std::isfinite(pointer.x) ||
        !std::isfinite(pointer.y))
        return std::nullopt;
    const DropTarget<P>* t = nullptr;
    for (auto it = targets.rbegin(); it != targets.rend(); ++it)
        if (usable(it->rect) && contains(it->rect, pointer)) {
            t = &*it;
            break;
        }
    if (!t || t->tabs.size() > max_panels)
        return std::nullopt;
    bool only_self = t->anchor == panel;
    for (auto& [p, box] : t->tabs)
        only_self = only_self && p == panel;
    if (only_self)
        return std::nullopt;
    if (t->header && usable(*t->header) && contains(*t->header, pointer)) {
        if (!t->accepts)
            return std::nullopt;
        for (auto& [p, box] : t->tabs)
            if (usable(box) && pointer.x < (box.x0 + box.x1) / 2)
                return DropChoice<P>{Placement<P>::tab(p), t->anchor, t->rect, box.x0};
        float x = t->header->x0;
        for (auto& [p, box] : t->tabs)
            if (usable(box))
                x = std::max(x, box.x1);
        return DropChoice<P>{Placement<P>::tab(), t->anchor, t->rect, std::min(x, t->header->x1)};
    }
    Zone zone = Zone::Center;
    if (t->docked) {
        auto z = drop_zone(t->rect, 0.0F, pointer);
        if (!z)
            return std::nullopt;
        zone = *z;
    }
    if (zone == Zone::Center) {
        if (!t->accepts)
            return std::nullopt;
        for (auto& [p, box] : t->tabs)
            if (p == panel)
                return std::nullopt;
    }
    auto hl = zone_rect(t->rect, zone);
    if (!hl)
        return std::nullopt;
    return DropChoice<P>{Placement<P>::split(zone), t->anchor, *hl, std::nullopt};
}

// The smallest and largest size of a subtree.
struct Size2 {
    float w = 0, h = 0;
    bool operator==(const Size2&) const = default;
};
struct Limits {
    Size2 min;
    Size2 max{max_extent, max_extent};
    bool operator==(const Limits&) const = default;
};

// The range [lo, hi] the first part of a split may take out of `available`,
// from the two children's limits along the axis; minimums win over maximums
// when they contradict, and are scaled down when they cannot both be met.
std::pair<float, float> split_range(float available, float first_min, float first_max,
                                    float second_min, float second_max);

} // namespace quillery::docking
