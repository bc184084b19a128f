#include "text/flows.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "text/arrangement.hpp"
#include "text/logical_order.hpp"
#include "text/orderings.hpp"

namespace quillery::text {

namespace {

constexpr double kTilt = static_cast<double>(0.15f);
constexpr std::size_t kNoPos = std::numeric_limits<std::size_t>::max();

using Dir = std::array<double, 2>;

bool oblique(const Dir& d) { return std::fabs(d[0]) > kTilt && std::fabs(d[1]) > kTilt; }
bool parallel(const Dir& a, const Dir& b) {
    return a[0] * b[0] + a[1] * b[1] > 0 && std::fabs(a[0] * b[1] - a[1] * b[0]) <= kTilt;
}

double along(const Point2& p, const Dir& d) { return p.x * d[0] + p.y * d[1]; }
double across(const Point2& p, const Dir& d) { return p.y * d[0] - p.x * d[1]; }

struct Measure {
    double start, end, lo, hi;
    double centre() const { return (lo + hi) / 2; }
    double extent() const { return hi - lo; }
};
Measure measure(const Quad& q, const Dir& d) {
    Measure m;
    m.start = (along(q[0], d) + along(q[3], d)) / 2;
    m.end = (along(q[1], d) + along(q[2], d)) / 2;
    m.lo = m.hi = across(q[0], d);
    for (const Point2& p : q) {
        m.lo = std::min(m.lo, across(p, d));
        m.hi = std::max(m.hi, across(p, d));
    }
    return m;
}

float fmin_n(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }

Box upright(const Box& r, std::uint8_t q, float w, float h) {
    switch (q) {
    case 1: return {r.y0, w - r.x1, r.y1, w - r.x0};
    case 2: return {w - r.x1, h - r.y1, w - r.x0, h - r.y0};
    case 3: return {h - r.y1, r.x0, h - r.y0, r.x1};
    default: return r;
    }
}

std::vector<Flow> quadrant_flows(std::span<const CapturedGlyph> glyphs,
                                 const std::array<std::vector<std::size_t>, 4>& groups, float w, float h,
                                 const SpacingMap& spacing) {
    std::vector<Flow> flows;
    for (std::uint8_t q = 0; q < 4; ++q) {
        if (groups[q].empty()) continue;
        std::vector<Box> boxes;
        for (const std::size_t p : groups[q]) boxes.push_back(upright(glyphs[p].glyph.rect, q, w, h));
        flows.push_back(arrange_flow(glyphs, groups[q], std::move(boxes), true, q, spacing));
    }
    std::stable_sort(flows.begin(), flows.end(),
                     [](const Flow& a, const Flow& b) { return total_less(a.top, b.top); });
    return flows;
}

} // namespace

QuadKey quad_key(const Quad& quad) {
    QuadKey k{};
    for (std::size_t i = 0; i < 4; ++i) {
        k[2 * i] = std::bit_cast<std::uint32_t>(quad[i].x);
        k[2 * i + 1] = std::bit_cast<std::uint32_t>(quad[i].y);
    }
    return k;
}

std::size_t QuadKeyHash::operator()(const QuadKey& k) const {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const std::uint32_t v : k) h = (h ^ v) * 0x100000001b3ull;
    return static_cast<std::size_t>(h);
}

Flow arrange_flow(std::span<const CapturedGlyph> glyphs, std::span<const std::size_t> indices,
                  std::vector<Box> boxes, bool axis_aligned, std::uint8_t quadrant,
                  const SpacingMap& spacing) {
    Flow flow;
    flow.axis_aligned = axis_aligned;
    flow.quadrant = quadrant;
    for (const std::size_t i : indices)
        if (i < glyphs.size()) flow.top = fmin_n(flow.top, glyphs[i].glyph.rect.y0);
    const std::size_t n = std::min(indices.size(), boxes.size());
    std::vector<TextGlyph> items;
    std::vector<Spacing> spacings;
    items.reserve(n);
    spacings.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const TextGlyph& g = glyphs[indices[k]].glyph;
        items.push_back(TextGlyph{g.text, boxes[k], g.quad, g.dir});
        const auto found = spacing.find(quad_key(g.quad));
        spacings.push_back(found == spacing.end() ? Spacing{} : found->second);
    }
    Arranged arranged = arrange_spaced(items, spacings);
    for (std::size_t k = 0; k < arranged.order.size(); ++k) {
        if (arranged.order[k] >= n) continue;
        flow.order.push_back(indices[arranged.order[k]]);
        flow.lines.push_back(arranged.lines[k]);
        flow.space_before.push_back(arranged.space_before[k]);
    }
    return flow;
}

void form_flows(FlowInput in, PageText& page) {
    const auto& glyphs = in.glyphs;
    const std::size_t count = glyphs.size();
    static const SpacingMap kNoSpacing;
    const SpacingMap& spacing = in.spacing ? *in.spacing : kNoSpacing;

    // 1. Curved runs.
    std::vector<std::uint8_t> marked(count, 0);
    std::vector<std::vector<std::size_t>> curved;
    {
        std::vector<std::size_t> run;
        auto close_run = [&] {
            if (run.empty()) return;
            bool has_oblique = false, all_parallel = true;
            for (const std::size_t p : run) {
                has_oblique = has_oblique || oblique(glyphs[p].dir64);
                all_parallel = all_parallel && parallel(glyphs[run[0]].dir64, glyphs[p].dir64);
            }
            if (has_oblique && !all_parallel) {
                for (const std::size_t p : run) marked[p] = 1;
                curved.push_back(run);
            }
            run.clear();
        };
        for (std::size_t k = 0; k < count; ++k) {
            bool joins = false;
            if (k > 0) {
                const CapturedGlyph& p = glyphs[k - 1];
                const CapturedGlyph& c = glyphs[k];
                const Dir& d = p.dir64;
                const double cross = d[0] * c.dir64[1] - d[1] * c.dir64[0];
                const double dot = d[0] * c.dir64[0] + d[1] * c.dir64[1];
                const Measure mp = measure(p.glyph.quad, d);
                const Measure mc = measure(c.glyph.quad, d);
                const Measure mc_own = measure(c.glyph.quad, c.dir64);
                const double h = std::max(std::min(mc_own.extent(), mp.extent()), 0.1);
                joins = std::fabs(cross) < dot && std::fabs(mc.centre() - mp.centre()) < 0.5 * h &&
                        std::min(mc.start, mc.end) - std::max(mp.start, mp.end) < 3 * h &&
                        std::min(mc.start, mc.end) > std::min(mp.start, mp.end) - 2 * h;
            }
            if (!joins) close_run();
            run.push_back(k);
        }
        close_run();
    }

    // 2. Groups.
    std::vector<std::pair<Dir, std::vector<std::size_t>>> direction_groups;
    std::array<std::vector<std::size_t>, 4> quadrants;
    for (std::size_t k = 0; k < count; ++k) {
        if (marked[k]) continue;
        if (oblique(glyphs[k].dir64)) {
            auto it = std::find_if(direction_groups.begin(), direction_groups.end(),
                                   [&](const auto& g) { return parallel(g.first, glyphs[k].dir64); });
            if (it == direction_groups.end()) direction_groups.push_back({glyphs[k].dir64, {k}});
            else it->second.push_back(k);
        } else {
            quadrants[glyphs[k].rotation & 3].push_back(k);
        }
    }

    // 3. Quadrant flows.
    const std::vector<Flow> flows = quadrant_flows(glyphs, quadrants, in.width, in.height, spacing);

    // 4. Oblique flows.
    std::vector<Flow> obliques;
    for (const auto& run : curved) {
        std::vector<Box> boxes;
        double x = 0, y = 0;
        for (std::size_t i = 0; i < run.size(); ++i) {
            const CapturedGlyph& c = glyphs[run[i]];
            if (i > 0) {
                const CapturedGlyph& p = glyphs[run[i - 1]];
                const Measure mp = measure(p.glyph.quad, p.dir64);
                const Measure mc = measure(c.glyph.quad, p.dir64);
                x += std::min(mc.start, mc.end) - std::min(mp.start, mp.end);
                y += mc.centre() - mp.centre();
            }
            const Measure own = measure(c.glyph.quad, c.dir64);
            const double a = own.extent() / 2;
            boxes.push_back({float(x), float(y - a), float(x + std::fabs(own.end - own.start)), float(y + a)});
        }
        obliques.push_back(arrange_flow(glyphs, run, std::move(boxes), false, 0, spacing));
    }
    for (const auto& [dir, members] : direction_groups) {
        std::vector<Box> boxes;
        for (const std::size_t p : members) {
            const Measure m = measure(glyphs[p].glyph.quad, dir);
            boxes.push_back({float(std::min(m.start, m.end)), float(m.lo), float(std::max(m.start, m.end)), float(m.hi)});
        }
        obliques.push_back(arrange_flow(glyphs, members, std::move(boxes), false, 0, spacing));
    }

    // 5. Order of the oblique flows by the reading order of all glyphs.
    std::vector<std::size_t> reading(count, kNoPos);
    if (!obliques.empty()) {
        std::array<std::vector<std::size_t>, 4> all;
        for (std::size_t k = 0; k < count; ++k) all[glyphs[k].rotation & 3].push_back(k);
        std::size_t next = 0;
        for (const Flow& f : quadrant_flows(glyphs, all, in.width, in.height, spacing))
            for (const std::uint64_t p : f.order)
                if (p < count) reading[p] = next++;
    }
    auto key_of = [&](std::span<const std::uint64_t> order) {
        std::size_t key = kNoPos;
        for (const std::uint64_t p : order)
            if (p < count) key = std::min(key, reading[p]);
        return key;
    };
    std::vector<std::pair<std::size_t, std::size_t>> oblique_keys;
    for (std::size_t i = 0; i < obliques.size(); ++i) oblique_keys.push_back({key_of(obliques[i].order), i});
    std::stable_sort(oblique_keys.begin(), oblique_keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    // 6. Emission.
    auto emit = [&](const Flow& f, std::size_t from, std::size_t to, bool own_lines) {
        const std::uint32_t base = page.lines.empty()
                                       ? 0
                                       : (page.lines.back() == UINT32_MAX ? UINT32_MAX : page.lines.back() + 1);
        std::optional<std::uint32_t> prev_n;
        std::size_t prev_pos = kNoPos;
        to = std::min({to, f.order.size(), f.lines.size(), f.space_before.size()});
        for (std::size_t i = from; i < to; ++i) {
            const std::uint64_t p = f.order[i];
            if (p >= in.slots.size() || !in.slots[p]) continue;
            TextGlyph g = std::move(*in.slots[p]);
            in.slots[p].reset();
            const std::uint32_t nline = own_lines ? f.lines[i] : 0;
            const std::uint32_t id = base > UINT32_MAX - nline ? UINT32_MAX : base + nline;
            bool space = f.space_before[i] != 0;
            if (prev_n && *prev_n == nline && in.ocr_replacements && prev_pos < in.kept.size() &&
                p < in.kept.size() && in.ocr_replacements->contains(in.kept[prev_pos]) &&
                in.ocr_replacements->contains(in.kept[p]) &&
                !source_separator(page.glyphs.back().text, g.text))
                space = true;
            page.glyphs.push_back(std::move(g));
            page.lines.push_back(id);
            page.space_before.push_back(space ? 1 : 0);
            prev_n = nline;
            prev_pos = p;
        }
    };
    std::size_t pending = 0;
    for (const Flow& f : flows) {
        for (std::size_t i = 0; i < f.order.size();) {
            std::size_t j = i;
            while (j < f.order.size() && f.lines[j] == f.lines[i]) ++j;
            const std::size_t key = obliques.empty()
                                        ? kNoPos
                                        : key_of(std::span(f.order).subspan(i, j - i));
            while (pending < oblique_keys.size() && oblique_keys[pending].first < key) {
                const Flow& o = obliques[oblique_keys[pending].second];
                emit(o, 0, o.order.size(), true);
                ++pending;
            }
            emit(f, i, j, false);
            i = j;
        }
    }
    for (; pending < oblique_keys.size(); ++pending) {
        const Flow& o = obliques[oblique_keys[pending].second];
        emit(o, 0, o.order.size(), true);
    }
}

} // namespace quillery::text
