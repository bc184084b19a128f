#include "text/arrangement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "text/orderings.hpp"
#include "text/unicode.hpp"

namespace quillery::text {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// min and max that ignore a NaN operand.
float fmin_n(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
float fmax_n(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

Box unite(const Box& a, const Box& b) {
    return {fmin_n(a.x0, b.x0), fmin_n(a.y0, b.y0), fmax_n(a.x1, b.x1), fmax_n(a.y1, b.y1)};
}

float clamped_height(const TextGlyph& g) { return fmax_n(g.rect.y1 - g.rect.y0, 0.1f); }
float width(const TextGlyph& g) { return g.rect.x1 - g.rect.x0; }
float centre(const Box& b) { return (b.y0 + b.y1) / 2; }

struct LineSeg {
    std::size_t start = 0;
    std::size_t end = 0;
    Box rect;
    std::vector<GlyphRange> runs; // the merged segments' ranges
    float height = 0.1f;
    float running_width = 0; // W of step 3
    bool rtl = false;        // some glyph of its runs holds a right-to-left character
};

struct Block {
    std::vector<std::size_t> segs;
    Box rect;
};

bool finite_box(const Box& b) {
    return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1);
}

std::int32_t quantise(float v, float q) {
    const double d = std::floor(double(v) / double(q));
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (d <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(d);
}

std::int32_t sat_add(std::int32_t a, int b) {
    const std::int64_t r = std::int64_t(a) + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(r, INT32_MIN, INT32_MAX));
}

struct SegKey {
    std::uint64_t hash;
    std::int32_t qx, qy;
    bool operator==(const SegKey&) const = default;
};
struct SegKeyHash {
    std::size_t operator()(const SegKey& k) const {
        return std::size_t(k.hash ^ (std::uint64_t(std::uint32_t(k.qx)) << 32) ^ std::uint32_t(k.qy) * 0x9E3779B97F4A7C15ull);
    }
};

} // namespace

Arranged arrange_spaced(std::span<const TextGlyph> glyphs, std::span<const Spacing> spacing) {
    Arranged out;
    const std::size_t count = glyphs.size();
    if (count == 0) return out;

    // 1. Glyphs drawn twice on the same spot.
    std::vector<std::uint8_t> keep(count, 1);
    for (std::size_t i = 1; i < count; ++i) {
        const TextGlyph& g = glyphs[i];
        if (!g.text.empty() && all_white_space(g.text)) continue;
        const float t = clamped_height(g) * 0.2f;
        const float w = width(g) * 0.5f;
        const float tol = width(g) > 0 ? std::min(t, w) : t;
        for (std::size_t back = 1; back <= 4 && back <= i; ++back) {
            const std::size_t j = i - back;
            if (!keep[j]) continue;
            const TextGlyph& o = glyphs[j];
            if (o.text == g.text && std::fabs(o.rect.x0 - g.rect.x0) < tol &&
                std::fabs(o.rect.y0 - g.rect.y0) < t) {
                keep[i] = 0;
                break;
            }
        }
    }
    // 2. Kept list.
    std::vector<std::size_t> kept_pos;
    for (std::size_t i = 0; i < count; ++i)
        if (keep[i]) kept_pos.push_back(i);
    if (kept_pos.empty()) return out;
    std::vector<const TextGlyph*> kept;
    std::vector<const Spacing*> kept_spacing;
    for (const std::size_t p : kept_pos) {
        kept.push_back(&glyphs[p]);
        kept_spacing.push_back(p < spacing.size() ? &spacing[p] : nullptr);
    }
    const std::size_t n = kept.size();

    // 3. Segments.
    std::vector<LineSeg> segs;
    for (std::size_t c = 0; c < n; ++c) {
        const TextGlyph& cg = *kept[c];
        bool extend = false;
        if (!segs.empty()) {
            LineSeg& s = segs.back();
            const TextGlyph& pg = *kept[s.end - 1];
            const float hp = clamped_height(pg), hc = clamped_height(cg);
            const float m = std::min(hp, hc);
            const float gap = cg.rect.x0 - pg.rect.x1;
            const float tol = std::fabs(gap) < m ? std::max(hp, hc) : m;
            extend = gap < 3 * m && std::fabs(centre(cg.rect) - centre(pg.rect)) < 0.5f * tol &&
                     cg.rect.x0 > pg.rect.x0 - 2 * m;
            if (extend && c + 2 < n && s.start + 2 < n && s.end - s.start >= 3) {
                bool redrawn = std::isfinite(s.running_width) &&
                               s.running_width > clamped_height(*kept[s.start]);
                for (std::size_t k = 0; redrawn && k < 3; ++k) {
                    const TextGlyph& a = *kept[c + k];
                    const TextGlyph& b = *kept[s.start + k];
                    const float t = 0.2f * clamped_height(a);
                    redrawn = a.text == b.text && std::fabs(a.rect.x0 - b.rect.x0) < t &&
                              std::fabs(a.rect.y0 - b.rect.y0) < t;
                }
                if (redrawn) extend = false;
            }
            if (extend) {
                s.end = c + 1;
                s.rect = unite(s.rect, cg.rect);
                s.height = fmax_n(s.height, clamped_height(cg));
                const float x0 = kept[s.start]->rect.x0;
                s.running_width = fmax_n(s.running_width, fmax_n(std::fabs(cg.rect.x0 - x0),
                                                                 std::fabs(cg.rect.x1 - x0)));
            }
        }
        if (!extend) {
            LineSeg s;
            s.start = c;
            s.end = c + 1;
            s.rect = cg.rect;
            s.height = clamped_height(cg);
            segs.push_back(std::move(s));
        }
    }

    // 4. Segments drawn twice.
    {
        std::vector<LineSeg> kept_segs;
        std::vector<std::size_t> chain;
        std::unordered_map<SegKey, std::size_t, SegKeyHash> map;
        constexpr std::size_t kNoSeg = static_cast<std::size_t>(-1);
        for (LineSeg& s : segs) {
            if (s.end - s.start < 2) {
                kept_segs.push_back(std::move(s));
                chain.push_back(kNoSeg);
                continue;
            }
            const float q = 0.2f * s.height;
            const TextGlyph& first = *kept[s.start];
            const std::int32_t qx = quantise(first.rect.x0, q), qy = quantise(first.rect.y0, q);
            std::uint64_t h = 0xcbf29ce484222325ull;
            auto feed = [&](unsigned char b) {
                h ^= b;
                h *= 0x100000001b3ull;
            };
            for (std::size_t i = s.start; i < s.end; ++i) {
                const std::uint64_t len = kept[i]->text.size();
                for (int k = 0; k < 8; ++k) feed(static_cast<unsigned char>(len >> (8 * k)));
                for (const char ch : kept[i]->text) feed(static_cast<unsigned char>(ch));
            }
            int budget = 32;
            bool duplicate = false;
            for (int dx = -1; dx <= 1 && !duplicate; ++dx) {
                for (int dy = -1; dy <= 1 && !duplicate; ++dy) {
                    const auto hit = map.find({h, sat_add(qx, dx), sat_add(qy, dy)});
                    if (hit == map.end()) continue;
                    for (std::size_t cand = hit->second; cand != kNoSeg && !duplicate;
                         cand = chain[cand]) {
                        if (budget == 0) break;
                        --budget;
                        const LineSeg& o = kept_segs[cand];
                        if (o.end - o.start != s.end - s.start) continue;
                        bool same = true;
                        for (std::size_t k = 0; same && k < s.end - s.start; ++k) {
                            const TextGlyph& a = *kept[s.start + k];
                            const TextGlyph& b = *kept[o.start + k];
                            const float t = 0.2f * clamped_height(a);
                            same = a.text == b.text && std::fabs(a.rect.x0 - b.rect.x0) < t &&
                                   std::fabs(a.rect.y0 - b.rect.y0) < t;
                        }
                        duplicate = same;
                    }
                }
            }
            if (duplicate) continue;
            const SegKey key{h, qx, qy};
            const auto it = map.find(key);
            chain.push_back(it == map.end() ? kNoSeg : it->second);
            map[key] = kept_segs.size();
            kept_segs.push_back(std::move(s));
        }
        segs = std::move(kept_segs);
    }

    // 5. Lines: merge pairs until none qualifies.
    for (LineSeg& s : segs)
        for (std::size_t i = s.start; i < s.end && !s.rtl; ++i)
            s.rtl = any_code_point(kept[i]->text, is_rtl_script);
    auto qualifies = [&](const LineSeg& a, const LineSeg& b) {
        const float e = std::min(a.height, b.height);
        const float gap = std::max(b.rect.x0 - a.rect.x1, a.rect.x0 - b.rect.x1);
        if ((a.rtl || b.rtl) && finite_box(a.rect) && finite_box(b.rect)) {
            const float overlap = std::min(a.rect.y1, b.rect.y1) - std::max(a.rect.y0, b.rect.y0);
            const float bh = std::max(std::min(a.rect.y1 - a.rect.y0, b.rect.y1 - b.rect.y0), 0.1f);
            if (overlap >= 0.5f * bh && gap < 1.2f * bh) return true;
        }
        return 0.3f * e > std::fabs(centre(a.rect) - centre(b.rect)) &&
               std::fabs(a.height / b.height - 1) < 0.35f && gap < 1.2f * e;
    };
    // Every scan after a merge starts again from the first pair. Pairs in the
    // rows before the merged segment's row were all found not to qualify and
    // are unchanged unless they pair with the merged segment, so only those
    // pairs are tested again there.
    std::size_t settled_rows = 0; // rows before this one: only pairs with `changed`
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t a = 0; a < segs.size() && !merged; ++a) {
            for (std::size_t b = 0; b < segs.size() && !merged; ++b) {
                if (a == b) continue;
                if (a < settled_rows && b != settled_rows) continue;
                if (!qualifies(segs[a], segs[b])) continue;
                LineSeg bs = std::move(segs[b]);
                segs.erase(segs.begin() + std::ptrdiff_t(b));
                settled_rows = b < a ? a - 1 : a;
                LineSeg& as = segs[settled_rows];
                as.rect = unite(as.rect, bs.rect);
                as.height = fmax_n(as.height, bs.height);
                as.rtl = as.rtl || bs.rtl;
                as.runs.push_back({bs.start, bs.end});
                as.runs.insert(as.runs.end(), bs.runs.begin(), bs.runs.end());
                merged = true;
            }
        }
    }

    // 6. Flow direction.
    std::size_t count_l = 0, count_r = 0;
    for (const TextGlyph* g : kept)
        for_each_code_point(g->text, [&](char32_t c) {
            const Bidi b = bidi_class(c);
            if (b == Bidi::L) ++count_l;
            else if (b == Bidi::R || b == Bidi::AL) ++count_r;
        });
    const bool rtl = count_l < count_r;

    // 7. Blocks.
    std::vector<std::size_t> by_top(segs.size());
    for (std::size_t i = 0; i < segs.size(); ++i) by_top[i] = i;
    std::stable_sort(by_top.begin(), by_top.end(), [&](std::size_t a, std::size_t b) {
        return total_less(segs[a].rect.y0, segs[b].rect.y0);
    });
    auto w_of = [](const Box& b) { return b.x1 - b.x0; };
    auto h_of = [](const Box& b) { return b.y1 - b.y0; };
    std::vector<Block> blocks;
    for (const std::size_t si : by_top) {
        const LineSeg& s = segs[si];
        bool joined = false;
        for (Block& g : blocks) {
            const LineSeg& last = segs[g.segs.back()];
            const float d = s.rect.y0 - last.rect.y1;
            if (d > -0.5f * last.height && d < 1.1f * std::max(last.height, s.height) &&
                std::min(s.rect.x1, g.rect.x1) - std::max(s.rect.x0, g.rect.x0) >
                    0.3f * std::max(std::min(w_of(s.rect), w_of(g.rect)), 1.0f) &&
                std::fabs(last.height / s.height - 1) < 0.6f) {
                g.segs.push_back(si);
                g.rect = unite(g.rect, s.rect);
                joined = true;
                break;
            }
        }
        if (!joined) blocks.push_back({{si}, s.rect});
    }

    // 8. Block order.
    std::vector<std::size_t> remaining(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) remaining[i] = i;
    std::vector<std::size_t> chosen;
    auto v_overlap = [](const Box& a, const Box& b) {
        return std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    };
    auto on_start_side = [&](const Box& x, const Box& of) {
        return rtl ? x.x0 >= of.x1 - 1 : x.x1 <= of.x0 + 1;
    };
    while (!remaining.empty()) {
        std::size_t t_at = 0;
        for (std::size_t i = 1; i < remaining.size(); ++i)
            if (blocks[remaining[i]].rect.y0 < blocks[remaining[t_at]].rect.y0) t_at = i;
        std::optional<std::size_t> pick;
        if (!chosen.empty()) {
            const Block& p = blocks[chosen.back()];
            const Box& last_line = segs[p.segs.back()].rect;
            const float f = 0.5f * std::max(h_of(last_line), 0.1f);
            std::optional<std::size_t> d_at;
            for (std::size_t i = 0; i < remaining.size(); ++i) {
                const Box& c = blocks[remaining[i]].rect;
                if (c.y0 >= p.rect.y1 - f &&
                    std::min(p.rect.x1, c.x1) - std::max(p.rect.x0, c.x0) >
                        0.3f * std::max(std::min(w_of(p.rect), w_of(c)), 1.0f) &&
                    (!d_at || c.y0 < blocks[remaining[*d_at]].rect.y0))
                    d_at = i;
            }
            if (d_at && blocks[remaining[*d_at]].rect.y0 - p.rect.y1 < 5 * f) {
                const Block& d = blocks[remaining[*d_at]];
                const Box& d_first = segs[d.segs.front()].rect;
                bool blocked = false;
                for (std::size_t i = 0; i < remaining.size() && !blocked; ++i) {
                    if (i == *d_at) continue;
                    const Block& e = blocks[remaining[i]];
                    const Box& e_first = segs[e.segs.front()].rect;
                    blocked =
                        (e.rect.y0 < d.rect.y0 && std::min(d.rect.x1, e.rect.x1) > std::max(d.rect.x0, e.rect.x0)) ||
                        (on_start_side(e.rect, d.rect) &&
                         v_overlap(d.rect, e.rect) > 0.5f * std::min(h_of(d.rect), h_of(e.rect))) ||
                        v_overlap(d_first, e_first) > 0.3f * std::max(h_of(d_first), h_of(e_first));
                }
                if (!blocked) pick = *d_at;
            }
        }
        if (!pick) {
            const Box& t = blocks[remaining[t_at]].rect;
            std::optional<std::size_t> x_at;
            for (std::size_t i = 0; i < remaining.size(); ++i) {
                const Box& x = blocks[remaining[i]].rect;
                if (!on_start_side(x, t) || !(v_overlap(t, x) > 0.5f * std::min(h_of(t), h_of(x))))
                    continue;
                if (!x_at || (rtl ? x.x0 > blocks[remaining[*x_at]].rect.x0
                                  : x.x0 < blocks[remaining[*x_at]].rect.x0))
                    x_at = i;
            }
            pick = x_at ? *x_at : t_at;
        }
        chosen.push_back(remaining[*pick]);
        remaining.erase(remaining.begin() + std::ptrdiff_t(*pick));
    }

    // 9. Emission.
    std::uint32_t line_no = 0;
    std::vector<std::uint8_t> flags;
    for (const std::size_t bi : chosen) {
        for (const std::size_t si : blocks[bi].segs) {
            const LineSeg& s = segs[si];
            LineRuns line;
            line.runs.push_back({s.start, s.end});
            line.runs.insert(line.runs.end(), s.runs.begin(), s.runs.end());
            line.height = s.height;
            Placement placed = place_glyphs(kept, line);
            space_and_direction(kept, kept_spacing, placed.order, placed.breaks, s.height, flags);
            for (std::size_t k = 0; k < placed.order.size(); ++k) {
                out.order.push_back(kept_pos[placed.order[k]]);
                out.lines.push_back(line_no);
                out.space_before.push_back(k == 0 ? 0 : flags[k]);
            }
            ++line_no;
        }
    }
    return out;
}

} // namespace quillery::text
