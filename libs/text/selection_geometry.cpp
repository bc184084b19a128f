#include "text/selection_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace quillery::text {

namespace {

// IEEE 754 total order of floats as an integer key.
std::int32_t total_order_key(float f) {
    std::int32_t bits;
    static_assert(sizeof bits == sizeof f);
    std::memcpy(&bits, &f, sizeof bits);
    return bits < 0 ? bits ^ 0x7FFFFFFF : bits;
}

} // namespace

SelectionGeometry::SelectionGeometry(const PageText& page, std::span<const std::size_t> selected) {
    const std::unordered_set<std::size_t> set(selected.begin(), selected.end());
    const std::size_t n_lines = page.lines.size();
    const std::size_t n_glyphs = page.glyphs.size();
    std::unordered_map<std::uint32_t, std::pair<std::size_t, std::size_t>> runs; // [first, last]
    for (const std::size_t g : set) {
        if (g >= n_lines) continue;
        const std::uint32_t line = page.lines[g];
        if (runs.contains(line) || g >= n_glyphs) continue;
        std::size_t first = g, last = g;
        while (first > 0 && page.lines[first - 1] == line) --first;
        while (last + 1 < n_lines && page.lines[last + 1] == line) ++last;
        runs.emplace(line, std::pair{first, last});
    }
    std::vector<std::pair<std::int32_t, std::size_t>> order;
    for (const auto& [line, run] : runs) {
        const auto [first, last] = run;
        bool whole = true;
        for (std::size_t i = first; i <= last && whole; ++i) whole = set.contains(i);
        if (whole || first >= n_glyphs) continue;
        const Point2 dir = page.glyphs[first].dir;
        order.clear();
        for (std::size_t i = first; i <= last; ++i) {
            // A line id past the glyphs has no box; it sorts as a zero key.
            float key = 0;
            if (i < n_glyphs) {
                const Box& r = page.glyphs[i].rect;
                key = (r.x0 + r.x1) * dir.x + (r.y0 + r.y1) * dir.y;
            }
            order.emplace_back(total_order_key(key), i);
        }
        std::sort(order.begin(), order.end());
        std::vector<std::size_t> prefix{0};
        prefix.reserve(order.size() + 1);
        std::size_t unselected = 0;
        for (std::size_t k = 0; k < order.size(); ++k) {
            const std::size_t i = order[k].second;
            if (set.contains(i)) visual_index[i] = k;
            else ++unselected;
            prefix.push_back(unselected);
        }
        unselected_prefix.emplace(line, std::move(prefix));
    }
}

} // namespace quillery::text
