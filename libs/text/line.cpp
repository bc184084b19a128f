// One line of the spaced arrangement: glyph placement (overlapping runs kept
// together, zero-width runs slotted in by their left edge), then spaces from
// the line's gaps and the fonts' space widths, then reading direction.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "text/arrangement.hpp"
#include "text/logical_order.hpp"
#include "text/orderings.hpp"
#include "text/unicode.hpp"

namespace quillery::text {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

float clamped_height(const TextGlyph& g) {
    const float h = g.rect.y1 - g.rect.y0;
    return std::isnan(h) ? 0.1f : std::max(h, 0.1f);
}

bool narrow(const TextGlyph& g) {
    const float w = g.rect.x1 - g.rect.x0;
    return !std::isnan(w) && w <= 0.05f * clamped_height(g);
}

auto by_left(std::span<const TextGlyph* const> kept) {
    return [kept](std::size_t a, std::size_t b) {
        const auto ka = total_order_key(kept[a]->rect.x0), kb = total_order_key(kept[b]->rect.x0);
        return ka != kb ? ka < kb : a < b;
    };
}

struct Unit {
    std::size_t start, end, glyph;
    float x;
};

void collide(std::span<const TextGlyph* const> kept, std::span<const GlyphRange> runs, float height,
             Placement& out) {
    struct Entry {
        std::size_t glyph, run;
    };
    std::vector<Entry> sweep;
    for (std::size_t r = 0; r < runs.size(); ++r)
        for (std::size_t p = runs[r].start; p < runs[r].end; ++p) sweep.push_back({p, r});
    const auto left = by_left(kept);
    std::sort(sweep.begin(), sweep.end(), [&](const Entry& a, const Entry& b) { return left(a.glyph, b.glyph); });
    std::vector<std::size_t> parent(runs.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](std::size_t a) {
        while (parent[a] != a) {
            parent[a] = parent[parent[a]];
            a = parent[a];
        }
        return a;
    };
    std::size_t budget = 16 * sweep.size();
    bool collided = false, exhausted = false;
    for (std::size_t i = 0; i < sweep.size() && !exhausted; ++i) {
        const TextGlyph& g = *kept[sweep[i].glyph];
        const float r = g.rect.x1;
        const float hg = clamped_height(g);
        for (std::size_t j = i + 1; j < sweep.size(); ++j) {
            const TextGlyph& k = *kept[sweep[j].glyph];
            if (k.rect.x0 >= r) break;
            if (budget == 0) {
                exhausted = true;
                break;
            }
            --budget;
            const std::size_t ri = find(sweep[i].run), rk = find(sweep[j].run);
            if (ri != rk && std::min(r, k.rect.x1) - k.rect.x0 > 0.25f * std::min(hg, clamped_height(k))) {
                parent[ri] = rk;
                collided = true;
            }
        }
    }
    if (exhausted) {
        for (std::size_t a = 0; a < runs.size(); ++a) parent[a] = 0;
        collided = true;
    }
    if (!collided) {
        for (const Entry& e : sweep) out.order.push_back(e.glyph);
        return;
    }
    // Group lists, highest run index first.
    std::vector<std::size_t> next(runs.size(), SIZE_MAX), head(runs.size(), SIZE_MAX);
    for (std::size_t a = 0; a < runs.size(); ++a) {
        const std::size_t t = find(a);
        next[a] = head[t];
        head[t] = a;
    }
    std::vector<std::size_t> flat;
    std::vector<Unit> units;
    for (std::size_t t = 0; t < runs.size(); ++t) {
        if (find(t) != t) continue;
        if (next[head[t]] == SIZE_MAX) {
            for (std::size_t p = runs[t].start; p < runs[t].end; ++p) {
                units.push_back({flat.size(), flat.size() + 1, p, kept[p]->rect.x0});
                flat.push_back(p);
            }
            continue;
        }
        struct Row {
            std::size_t start, end, run_start, first;
            float min_x, max_x;
        };
        std::vector<std::size_t> group;
        std::vector<Row> rows;
        for (std::size_t a = head[t]; a != SIZE_MAX; a = next[a]) {
            const std::size_t s = group.size();
            for (std::size_t p = runs[a].start; p < runs[a].end; ++p) group.push_back(p);
            std::sort(group.begin() + std::ptrdiff_t(s), group.end(), left);
            Row row{s, group.size(), runs[a].start, group.size() > s ? group[s] : runs[a].start, kInf, -kInf};
            for (std::size_t i = s; i < group.size(); ++i) {
                if (!std::isnan(kept[group[i]]->rect.x0)) row.min_x = std::min(row.min_x, kept[group[i]]->rect.x0);
                if (!std::isnan(kept[group[i]]->rect.x1)) row.max_x = std::max(row.max_x, kept[group[i]]->rect.x1);
            }
            rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            const auto ka = total_order_key(a.min_x), kb = total_order_key(b.min_x);
            return ka != kb ? ka < kb : a.run_start < b.run_start;
        });
        float reach = -kInf;
        Unit unit{flat.size(), 0, SIZE_MAX, kInf};
        for (const Row& row : rows) {
            if (reach - 0.5f * height > row.min_x) out.breaks.push_back(row.first);
            reach = std::max(reach, row.max_x);
            flat.insert(flat.end(), group.begin() + std::ptrdiff_t(row.start), group.begin() + std::ptrdiff_t(row.end));
            unit.glyph = std::min(unit.glyph, row.run_start);
            unit.x = std::min(unit.x, row.min_x);
        }
        unit.end = flat.size();
        units.push_back(unit);
    }
    std::sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) {
        const auto ka = total_order_key(a.x), kb = total_order_key(b.x);
        return ka != kb ? ka < kb : a.glyph < b.glyph;
    });
    for (const Unit& u : units)
        out.order.insert(out.order.end(), flat.begin() + std::ptrdiff_t(u.start), flat.begin() + std::ptrdiff_t(u.end));
    std::sort(out.breaks.begin(), out.breaks.end());
}

bool is_cjk(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3134F);
}
bool is_complex(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0900 && c <= 0x0DFF) || (c >= 0x0E00 && c <= 0x0EFF) ||
           (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF);
}

bool not_only_white(std::string_view s) {
    return any_code_point(s, [](char32_t c) { return !is_white_space(c); });
}

// The simplified bidirectional ordering of right-to-left lines without
// Arabic letters.
void simple_order(std::span<const TextGlyph* const> kept, std::vector<std::size_t>& order,
                  std::vector<std::uint8_t>& flags) {
    struct Token {
        bool is_glyph;
        std::size_t glyph;
        std::uint8_t cls;
        std::string_view text;
    };
    std::vector<Token> tokens;
    for (std::size_t p = 0; p < order.size(); ++p) {
        if (p >= 1 && flags[p]) tokens.push_back({false, 0, 3, {}});
        const std::string_view t = kept[order[p]]->text;
        std::uint8_t cls = 3;
        if (any_code_point(t, [](char32_t c) { return is_rtl_script(c) && !is_numeric(c); })) cls = 1;
        else if (any_code_point(t, is_numeric)) cls = 2;
        else if (any_code_point(t, is_alphabetic)) cls = 0;
        tokens.push_back({true, order[p], cls, t});
    }
    std::size_t c0 = 0, c1 = 0;
    for (const Token& t : tokens) {
        if (t.cls == 0) ++c0;
        if (t.cls == 1) ++c1;
    }
    const std::uint8_t para = c0 < c1 ? 1 : 0;
    const std::size_t n = tokens.size();
    auto separator = [](std::string_view t) {
        return t == "+" || t == "," || t == "-" || t == "." || t == "/" || t == ":" || t == "\u066B" || t == "\u066C";
    };
    for (std::size_t i = 1; i + 1 < n; ++i)
        if (separator(tokens[i].text) && tokens[i - 1].cls == 2 && tokens[i + 1].cls == 2) tokens[i].cls = 2;
    auto affix = [](std::string_view t) {
        bool any = false, all = true;
        for_each_code_point(t, [&](char32_t c) {
            any = true;
            all = all && (c == '#' || c == '$' || c == '%' || (c >= 0xA2 && c <= 0xA5) || c == 0xB0 ||
                          c == 0x66A || c == 0x2030 || (c >= 0x20A0 && c <= 0x20CF));
        });
        return any && all;
    };
    for (std::size_t i = 1; i < n; ++i)
        if (tokens[i].cls == 3 && tokens[i - 1].cls == 2 && affix(tokens[i].text)) tokens[i].cls = 2;
    for (std::size_t i = n; i-- > 1;)
        if (tokens[i].cls == 2 && tokens[i - 1].cls == 3 && affix(tokens[i - 1].text)) tokens[i - 1].cls = 2;
    std::uint8_t last = para;
    for (Token& t : tokens) {
        if (t.cls == 0 || t.cls == 1) last = t.cls;
        else if (t.cls == 2 && last == 0) t.cls = 0;
    }
    for (std::size_t i = 0; i < n;) {
        if (tokens[i].cls != 3) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && tokens[j].cls == 3) ++j;
        const std::uint8_t before = i == 0 ? para : tokens[i - 1].cls;
        const std::uint8_t after = j == n ? para : tokens[j].cls;
        for (std::size_t k = i; k < j; ++k) tokens[k].cls = before == after ? before : para;
        i = j;
    }
    std::vector<std::uint8_t> level(n);
    std::uint8_t top = 0;
    for (std::size_t i = 0; i < n; ++i) {
        level[i] = tokens[i].cls == 1 ? 1 : tokens[i].cls == 2 ? 2 : (para == 1 ? 2 : 0);
        top = std::max(top, level[i]);
    }
    std::vector<std::size_t> arr(n);
    std::iota(arr.begin(), arr.end(), 0);
    for (std::uint8_t l = top; l >= 1; --l) {
        for (std::size_t i = 0; i < n;) {
            if (level[arr[i]] < l) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < n && level[arr[j]] >= l) ++j;
            std::reverse(arr.begin() + std::ptrdiff_t(i), arr.begin() + std::ptrdiff_t(j));
            i = j;
        }
    }
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Token& t = tokens[arr[i]];
        if (!t.is_glyph) continue;
        order[k] = t.glyph;
        flags[k] = k != 0 && i > 0 && !tokens[arr[i - 1]].is_glyph;
        ++k;
    }
}

} // namespace

Placement place_glyphs(std::span<const TextGlyph* const> kept, const LineRuns& line) {
    Placement out;
    std::vector<std::size_t> narrow_list;
    std::vector<GlyphRange> wide;
    for (const GlyphRange& r : line.runs) {
        bool all_narrow = r.end > r.start;
        for (std::size_t p = r.start; p < r.end && all_narrow; ++p) all_narrow = narrow(*kept[p]);
        if (all_narrow) {
            for (std::size_t p = r.start; p < r.end; ++p) narrow_list.push_back(p);
        } else if (r.end > r.start) {
            wide.push_back(r);
        }
    }
    if (wide.size() == 1) {
        for (std::size_t p = wide[0].start; p < wide[0].end; ++p) out.order.push_back(p);
        std::sort(out.order.begin(), out.order.end(), by_left(kept));
    } else if (wide.size() > 1) {
        collide(kept, wide, line.height, out);
    }
    if (!narrow_list.empty()) {
        std::stable_sort(narrow_list.begin(), narrow_list.end(), [&](std::size_t a, std::size_t b) {
            return total_less(kept[a]->rect.x0, kept[b]->rect.x0);
        });
        std::vector<std::size_t> merged;
        std::size_t w = 0;
        for (const std::size_t m : narrow_list) {
            while (w < out.order.size() && kept[out.order[w]]->rect.x0 <= kept[m]->rect.x0)
                merged.push_back(out.order[w++]);
            merged.push_back(m);
        }
        while (w < out.order.size()) merged.push_back(out.order[w++]);
        out.order = std::move(merged);
    }
    return out;
}

void space_and_direction(std::span<const TextGlyph* const> kept,
                         std::span<const Spacing* const> spacing, std::vector<std::size_t>& order,
                         std::span<const std::size_t> breaks, float h, std::vector<std::uint8_t>& flags) {
    const std::size_t n = order.size();
    flags.assign(n, 0);
    auto g = [&](std::size_t i) -> const TextGlyph& { return *kept[order[i]]; };
    auto gap_at = [&](std::size_t i) { return g(i + 1).rect.x0 - g(i).rect.x1; };
    auto leader = [&](std::string_view t) {
        return !any_code_point(t, [](char32_t c) { return is_alphanumeric(c) || is_white_space(c); });
    };

    // 1. Gap statistic.
    std::vector<float> gaps;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const std::string& ta = g(i).text;
        if (ta == g(i + 1).text && leader(ta)) {
            std::size_t same = 0;
            for (std::size_t k = 1; k <= 3 && k <= i && g(i - k).text == ta; ++k) ++same;
            for (std::size_t k = i + 2; k <= i + 4 && k < n && g(k).text == ta; ++k) ++same;
            if (same > 2) continue;
        }
        gaps.push_back(gap_at(i));
    }
    float q = 0;
    if (!gaps.empty()) {
        std::sort(gaps.begin(), gaps.end(), total_less);
        q = gaps[gaps.size() / 3];
        if (!(q > 0)) q = 0;
    }
    const float threshold = q + 0.15f * h;

    // 2. Space flags.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const TextGlyph& a = g(i);
        const TextGlyph& b = g(i + 1);
        const float gap = gap_at(i);
        const bool tight = any_code_point(a.text, is_cjk) && any_code_point(b.text, is_cjk) && gap < 0.5f * h;
        const bool complex = any_code_point(a.text, is_complex) || any_code_point(b.text, is_complex);
        const bool allowed = !complex || !(gap < 0.6f * h);
        const bool rtl = any_code_point(a.text, is_rtl_script) || any_code_point(b.text, is_rtl_script);
        const bool at_break = std::binary_search(breaks.begin(), breaks.end(), order[i + 1]);
        const Spacing* sa = order[i] < spacing.size() ? spacing[order[i]] : nullptr;
        const Spacing* sb = order[i + 1] < spacing.size() ? spacing[order[i + 1]] : nullptr;
        bool space;
        if (sa && sb && sa->space > 0 && sb->space > 0 && rtl)
            space = gap - sa->char_spacing > 0.8f * std::min(sa->space, sb->space) && !tight;
        else if (gap > threshold)
            space = !tight && allowed;
        else
            space = at_break && !rtl && !tight && allowed;
        if (space && not_only_white(a.text) && not_only_white(b.text)) flags[i + 1] = 1;
    }

    // 3. Direction.
    bool any_rtl = false, any_al = false;
    for (std::size_t i = 0; i < n; ++i) {
        for_each_code_point(g(i).text, [&](char32_t c) {
            if (is_rtl_script(c)) any_rtl = true;
            if (bidi_class(c) == Bidi::AL) any_al = true;
        });
    }
    if (!any_rtl) return;
    if (any_al) {
        logical_order(kept, order, flags);
        return;
    }
    simple_order(kept, order, flags);
}

} // namespace quillery::text
