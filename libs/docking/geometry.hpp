// How one rectangle is shared between two neighbours: a first part, a handle
// strip and a second part, and how a dragged handle becomes a size again.
// Pure functions over rectangles in logical pixels; they know no panels.
#pragma once

#include "docking/model.hpp"

#include <optional>

namespace quillery::docking {

// An axis-aligned rectangle by its corners.
struct Box2 {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    bool operator==(const Box2&) const = default;
};

struct SplitLayout {
    Box2 first;
    Box2 handle;
    Box2 second;
    float first_extent = 0; // what the first part got after clamping
    float available = 0;    // extent shared by the parts (extent less the handle)

    // The size of the same kind as `size` that puts the handle `delta`
    // further along the axis; none for unusable numbers.
    std::optional<SplitSize> resized(SplitSize size, float delta, float minimum) const;
};

// Divides `rect` along the axis; none when the inputs are not usable.
// Sizes beyond the rectangle are clamped so each part keeps `minimum` (or
// half, when both minima cannot be met).
std::optional<SplitLayout> split_rect(const Box2& rect, SplitAxis axis, SplitSize size,
                                      float thickness, float minimum);

// A rectangle usable for drawing a dock widget: finite, both sides greater
// than 0 and at most 1,000,000.
bool usable(const Box2& r);

// Where "Float panel" puts a group's panel: its rectangle moved right and down
// by 24, pulled back inside the window's content rectangle when that is
// usable. Returned as [x, y, width, height].
Rect float_rect(const Box2& source, const Box2& content);

} // namespace quillery::docking
