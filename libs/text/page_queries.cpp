#include "text/page_queries.hpp"

#include <cmath>
#include <compare>
#include <numeric>

#include "text/selection_geometry.hpp"
#include "text/unicode.hpp"

namespace quillery::text {

namespace {

// NaN-ignoring minimum and maximum: a NaN operand leaves the other.
float min_ignoring_nan(float a, float b) { return std::isnan(b) ? a : std::isnan(a) ? b : std::min(a, b); }
float max_ignoring_nan(float a, float b) { return std::isnan(b) ? a : std::isnan(a) ? b : std::max(a, b); }

Box unite(const Box& a, const Box& b) {
    return {min_ignoring_nan(a.x0, b.x0), min_ignoring_nan(a.y0, b.y0), max_ignoring_nan(a.x1, b.x1),
            max_ignoring_nan(a.y1, b.y1)};
}

Point2 centre(const Quad& q) {
    return {(q[0].x + q[1].x + q[2].x + q[3].x) / 4, (q[0].y + q[1].y + q[2].y + q[3].y) / 4};
}

float squared_distance(Point2 a, float x, float y) { return (a.x - x) * (a.x - x) + (a.y - y) * (a.y - y); }

bool contains(const Quad& q, float x, float y) {
    bool negative = false, positive = false;
    for (std::size_t k = 0; k < 4; ++k) {
        const Point2 a = q[k], b = q[(k + 1) % 4];
        const float c = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        if (std::isnan(c)) return false;
        negative = negative || c < 0;
        positive = positive || c > 0;
    }
    return negative != positive;
}

bool blank(const std::string& s) {
    bool any = false;
    for_each_code_point(s, [&](char32_t c) { any = any || !is_white_space(c); });
    return !any;
}

} // namespace

std::string text_of(const PageText& page, std::size_t start, std::size_t end) { return page.text(start, end); }

std::vector<Box> glyph_rects(const PageText& page, std::span<const std::size_t> glyphs) {
    const SelectionGeometry geometry(page, glyphs);
    struct Run {
        std::size_t last, lo, hi;
        std::uint32_t line;
        Box rect;
    };
    std::vector<Run> runs;
    for (const std::size_t i : glyphs) {
        if (i >= page.glyphs.size() || i >= page.lines.size()) break;
        const auto v = geometry.visual_index.find(i);
        const std::size_t p = v == geometry.visual_index.end() ? 0 : v->second;
        const std::uint32_t line = page.lines[i];
        if (!runs.empty()) {
            Run& r = runs.back();
            bool joins = r.line == line && i == r.last + 1;
            if (joins) {
                const auto u = geometry.unselected_prefix.find(line);
                if (u != geometry.unselected_prefix.end()) {
                    const std::size_t lo = std::min(r.lo, p), hi = std::max(r.hi, p) + 1;
                    joins = lo < u->second.size() && hi < u->second.size() && u->second[lo] == u->second[hi];
                }
            }
            if (joins) {
                r.last = i;
                r.lo = std::min(r.lo, p);
                r.hi = std::max(r.hi, p);
                r.rect = unite(r.rect, page.glyphs[i].rect);
                continue;
            }
        }
        runs.push_back({i, p, p, line, page.glyphs[i].rect});
    }
    std::vector<Box> out;
    out.reserve(runs.size());
    for (const Run& r : runs) out.push_back(r.rect);
    return out;
}

std::vector<Box> line_rects(const PageText& page, std::size_t start, std::size_t end) {
    if (end <= start) return {};
    end = std::min(end, page.glyphs.size());
    if (end <= start) return {};
    std::vector<std::size_t> indices(end - start);
    std::iota(indices.begin(), indices.end(), start);
    return glyph_rects(page, indices);
}

std::optional<std::size_t> nearest(const PageText& page, float x, float y) {
    if (page.glyphs.empty()) return std::nullopt;
    std::optional<std::size_t> chosen;
    float chosen_distance = 0;
    for (std::size_t i = 0; i < page.glyphs.size(); ++i) {
        const Quad& q = page.glyphs[i].quad;
        if (!contains(q, x, y)) continue;
        const float d = squared_distance(centre(q), x, y);
        if (!chosen || d < chosen_distance) {
            chosen = i;
            chosen_distance = d;
        }
    }
    if (chosen) return chosen;
    std::size_t best = 0;
    float best_f = 0, best_e = 0;
    for (std::size_t i = 0; i < page.glyphs.size(); ++i) {
        const TextGlyph& g = page.glyphs[i];
        const float h = x < g.rect.x0 ? g.rect.x0 - x : x > g.rect.x1 ? x - g.rect.x1 : 0;
        const float v = y < g.rect.y0 ? g.rect.y0 - y : y > g.rect.y1 ? y - g.rect.y1 : 0;
        const float f = h + 3 * v;
        const float e = squared_distance(centre(g.quad), x, y);
        if (i == 0) {
            best_f = f;
            best_e = e;
            continue;
        }
        const auto by_f = std::strong_order(f, best_f);
        if (by_f < 0 || (by_f == 0 && std::strong_order(e, best_e) < 0)) {
            best = i;
            best_f = f;
            best_e = e;
        }
    }
    return best;
}

std::optional<std::pair<std::size_t, std::size_t>> word_at(const PageText& page, std::size_t i) {
    if (i >= page.glyphs.size()) return std::nullopt;
    const std::size_t flags = page.space_before.size();
    const auto same_line = [&](std::size_t a, std::size_t b) {
        return a < page.lines.size() && b < page.lines.size() && page.lines[a] == page.lines[b];
    };
    std::size_t first = i;
    while (first > 0 && first < flags && !page.space_before[first] && same_line(first - 1, first) &&
           !blank(page.glyphs[first - 1].text))
        --first;
    std::size_t last = i;
    while (last + 1 < flags && last + 1 < page.glyphs.size() && !page.space_before[last + 1] &&
           same_line(last, last + 1) && !blank(page.glyphs[last + 1].text))
        ++last;
    return std::pair{first, last};
}

std::vector<std::size_t> glyphs_in(const PageText& page, float ax, float ay, float bx, float by) {
    const float left = min_ignoring_nan(ax, bx), right = max_ignoring_nan(ax, bx);
    const float top = min_ignoring_nan(ay, by), bottom = max_ignoring_nan(ay, by);
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < page.glyphs.size(); ++i) {
        const Box& r = page.glyphs[i].rect;
        const float cx = (r.x0 + r.x1) * 0.5f, cy = (r.y0 + r.y1) * 0.5f;
        if (left <= cx && cx <= right && top <= cy && cy <= bottom) out.push_back(i);
    }
    return out;
}

} // namespace quillery::text
