#include "text/logical_order.hpp"

#include <unicode/ubidi.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/unicode.hpp"

namespace quillery::text {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

float height(const TextGlyph& g) { return g.rect.y1 - g.rect.y0; }
float centre_sum(const TextGlyph& g) { return g.rect.y0 + g.rect.y1; }

bool mark_only(const TextGlyph& g) {
    bool any = false, all = true;
    for_each_code_point(g.text, [&](char32_t c) {
        any = true;
        all = all && bidi_class(c) == Bidi::NSM;
    });
    return any && all;
}

bool is_letter(char32_t c) { return bidi_class(c) == Bidi::AL || is_alphabetic(c); }
bool has_letter(const TextGlyph& g) { return any_code_point(g.text, is_letter); }
bool is_strong(char32_t c) {
    const Bidi b = bidi_class(c);
    return b == Bidi::L || b == Bidi::R || b == Bidi::AL;
}
bool is_arabic_indic_digit(char32_t c) {
    return (c >= 0x0660 && c <= 0x066A) || (c >= 0x06F0 && c <= 0x06F9);
}
bool is_date_char(char32_t c) { return c == '/' || (c >= '0' && c <= '9'); }
bool all_of_text(std::string_view s, bool (*pred)(char32_t)) {
    bool any = false, all = true;
    for_each_code_point(s, [&](char32_t c) {
        any = true;
        all = all && pred(c);
    });
    return any && all;
}
bool ltr_word_char(char32_t c) {
    const Bidi b = bidi_class(c);
    return b == Bidi::L || b == Bidi::EN || c == U'-';
}
bool empty_or_white(std::string_view s) { return s.empty() || all_white_space(s); }

std::uint8_t glyph_combining_class(const TextGlyph& g) {
    char32_t c = 0;
    return first_code_point(g.text, c) ? combining_class(c) : 0;
}

// Runs UAX #9 over `probe` (UTF-32) at `level`; returns the visual map.
std::vector<std::int32_t> visual_map(const std::u16string& probe, UBiDiLevel level) {
    std::vector<std::int32_t> map;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_open(), &ubidi_close);
    if (!bidi) return map;
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(probe.data()),
                  static_cast<std::int32_t>(probe.size()), level, nullptr, &status);
    if (U_FAILURE(status)) return map;
    const std::int32_t n = ubidi_getProcessedLength(bidi.get());
    map.resize(static_cast<std::size_t>(n));
    ubidi_getVisualMap(bidi.get(), map.data(), &status);
    if (U_FAILURE(status)) map.clear();
    return map;
}

// The probe's characters in UTF-16, with the UTF-16 index of each probe
// character's first unit.
void push_utf16(std::u16string& out, char32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out += char16_t(0xD800 + (c >> 10));
        out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
        out += char16_t(c);
    }
}

} // namespace

bool rtl_base(std::string_view text) {
    std::size_t rtl = 0, ltr = 0;
    for_each_code_point(text, [&](char32_t c) {
        const Bidi b = bidi_class(c);
        if (b == Bidi::R || b == Bidi::AL) ++rtl;
        else if (b == Bidi::L) ++ltr;
    });
    return rtl > ltr;
}

bool source_separator(std::string_view prev, std::string_view next) {
    char32_t c = 0;
    if (last_code_point(prev, c) && is_white_space(c)) return true;
    return first_code_point(next, c) && is_white_space(c);
}

void logical_order(std::span<const TextGlyph* const> glyphs, std::span<std::size_t> order,
                   std::span<std::uint8_t> space_before) {
    if (order.size() != space_before.size()) return;
    const std::size_t n = order.size();
    auto valid = [&](std::size_t k) { return order[k] < glyphs.size() && glyphs[order[k]]; };
    auto at = [&](std::size_t k) -> const TextGlyph& { return *glyphs[order[k]]; };

    // 2. Letters meeting across combining marks are not split by a space.
    {
        std::optional<std::size_t> prev;
        bool marks = false;
        for (std::size_t k = 0; k < n; ++k) {
            if (!valid(k)) continue;
            const TextGlyph& c = at(k);
            if (mark_only(c)) {
                marks = true;
                continue;
            }
            if (prev && marks) {
                const TextGlyph& p = at(*prev);
                const float h = std::min(height(p), height(c));
                if (has_letter(p) && has_letter(c) && std::isfinite(h) && h > 0 &&
                    std::fabs(centre_sum(p) - centre_sum(c)) <= 0.5f * h &&
                    c.rect.x0 - p.rect.x1 <= 0.15f * h)
                    space_before[k] = 0;
            }
            prev = k;
            marks = false;
        }
    }

    // 3. A space glyph drawn just before a letter but standing right of it.
    for (std::size_t k = 1; k < n; ++k) {
        if (!valid(k - 1) || !valid(k)) continue;
        const TextGlyph& a = at(k - 1);
        const TextGlyph& b = at(k);
        const float h = std::min(height(a), height(b));
        if (order[k] + 1 == order[k - 1] && all_white_space(b.text) && has_letter(a) && h > 0 &&
            std::fabs(b.rect.x0 - a.rect.x0) <= 0.15f * h && b.rect.x0 < a.rect.x1 &&
            std::fabs(centre_sum(a) - centre_sum(b)) <= 0.5f * h) {
            std::swap(order[k - 1], order[k]);
            std::swap(space_before[k - 1], space_before[k]);
        }
    }

    // 4. Census.
    std::size_t count_ltr = 0, count_rtl = 0;
    bool has_al = false, has_rtl = false, has_aidigit = false;
    for (std::size_t k = 0; k < n; ++k) {
        for_each_code_point(at(k).text, [&](char32_t c) {
            const Bidi b = bidi_class(c);
            if (b == Bidi::L) ++count_ltr;
            if (b == Bidi::R || b == Bidi::AL) {
                ++count_rtl;
                has_rtl = true;
            }
            if (b == Bidi::AL) has_al = true;
            if (is_arabic_indic_digit(c)) has_aidigit = true;
        });
    }
    if (!has_rtl && !has_aidigit) return;

    // 5. Bases and marks.
    std::vector<std::size_t> bases;
    std::vector<std::uint8_t> is_mark(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
        if (mark_only(at(k))) is_mark[k] = 1;
        else bases.push_back(k);
    }
    std::vector<std::vector<std::size_t>> attached(n);
    std::vector<std::size_t> unattached;
    const std::vector<std::size_t> base_list = bases;
    for (std::size_t p = 0; p < n; ++p) {
        if (!is_mark[p]) continue;
        const TextGlyph& m = at(p);
        const float mx = m.rect.x0;
        const auto pp = static_cast<std::size_t>(
            std::partition_point(base_list.begin(), base_list.end(),
                                 [&](std::size_t b) { return at(b).rect.x0 <= mx; }) -
            base_list.begin());
        const std::size_t lo = pp >= 3 ? pp - 3 : 0;
        const std::size_t hi = std::min(pp + 2, base_list.size());
        std::size_t chosen = kNone;
        float best_d = 0, best_dx = 0;
        std::size_t best_di = 0;
        for (std::size_t w = lo; w < hi; ++w) {
            const std::size_t b = base_list[w];
            const TextGlyph& bg = at(b);
            if (!any_code_point(bg.text, is_strong)) continue;
            const float d = std::max({bg.rect.x0 - mx, mx - bg.rect.x1, 0.0f});
            const float dx = std::fabs(bg.rect.x0 - mx);
            const std::size_t di = order[b] > order[p] ? order[b] - order[p] : order[p] - order[b];
            if (chosen == kNone || d < best_d || (d == best_d && dx < best_dx) ||
                (d == best_d && dx == best_dx && di < best_di)) {
                chosen = b;
                best_d = d;
                best_dx = dx;
                best_di = di;
            }
        }
        if (chosen == kNone) unattached.push_back(p);
        else attached[chosen].push_back(p);
    }
    bases.insert(bases.end(), unattached.begin(), unattached.end());
    std::sort(bases.begin(), bases.end());

    // 6. Marks by combining class.
    for (auto& list : attached) {
        if (list.size() < 2) continue;
        std::stable_sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) {
            return glyph_combining_class(at(a)) < glyph_combining_class(at(b));
        });
    }

    // 7. Base direction and prefix.
    const bool rtl_based = count_rtl > count_ltr || !has_rtl;
    char32_t prefix = 0;
    if (rtl_based) prefix = (has_al || !has_rtl) ? U'\u0627' : U'\u05D0';
    const UBiDiLevel level = rtl_based ? 1 : 0;

    // 8. Probe, one UTF-16 unit per probe character (surrogate pairs map their
    // two units to the same entry).
    std::u16string probe;
    std::vector<std::size_t> probe_map;
    auto push = [&](char32_t c, std::size_t target) {
        push_utf16(probe, c);
        probe_map.push_back(target);
        if (c >= 0x10000) probe_map.push_back(kNone - 1); // second unit: skip
    };
    if (prefix) push(prefix, kNone);
    for (const std::size_t b : bases) {
        if (space_before[b]) push(U' ', kNone);
        char32_t rep = 0xFFFC;
        bool found = false;
        for_each_code_point(at(b).text, [&](char32_t c) {
            const Bidi cls = bidi_class(c);
            if (!found && cls != Bidi::NSM && cls != Bidi::BN) {
                rep = c;
                found = true;
            }
        });
        push(rep, b);
    }

    // 9. Bidirectional analysis.
    const std::vector<std::int32_t> map = visual_map(probe, level);

    // 10. Emission.
    const std::vector<std::size_t> copy(order.begin(), order.end());
    const std::vector<std::uint8_t> flags_copy(space_before.begin(), space_before.end());
    (void)flags_copy;
    std::size_t k = 0;
    bool pending = false;
    std::vector<std::uint8_t> emitted(n, 0);
    for (const std::int32_t vi : map) {
        const auto v = static_cast<std::size_t>(vi);
        const std::size_t target = v < probe_map.size() ? probe_map[v] : kNone;
        if (target == kNone - 1) continue;
        if (target != kNone && target < n && !emitted[target] && k < n) {
            emitted[target] = 1;
            order[k] = copy[target];
            space_before[k] = k == 0 ? 0 : pending;
            ++k;
            for (const std::size_t m : attached[target]) {
                if (k >= n || emitted[m]) continue;
                emitted[m] = 1;
                order[k] = copy[m];
                space_before[k] = 0;
                ++k;
            }
            pending = false;
        } else if (!(prefix && v == 0)) {
            pending = true;
        }
    }
    // Whatever the analysis did not give back keeps its visual place at the end.
    for (std::size_t p = 0; p < n && k < n; ++p) {
        if (emitted[p]) continue;
        order[k] = copy[p];
        space_before[k] = 0;
        ++k;
    }

    // 11. Dates drawn left to right read in drawing order.
    for (std::size_t p = 0; p < n;) {
        if (!valid(p) || !all_of_text(at(p).text, is_date_char)) {
            ++p;
            continue;
        }
        std::size_t r = p + 1;
        while (r < n && !space_before[r] && valid(r) && all_of_text(at(r).text, is_date_char)) ++r;
        const std::size_t len = r - p;
        if (len < 65) {
            std::vector<std::size_t> s(order.begin() + std::ptrdiff_t(p), order.begin() + std::ptrdiff_t(r));
            std::sort(s.begin(), s.end());
            bool ok = true;
            for (std::size_t i = 1; i < s.size(); ++i) ok = ok && s[i] == s[i - 1] + 1;
            std::size_t slashes = 0, digits_since = 0;
            float last_x = -INFINITY;
            bool have_last = false;
            for (std::size_t i = 0; ok && i < s.size(); ++i) {
                const TextGlyph& g = *glyphs[s[i]];
                for_each_code_point(g.text, [&](char32_t c) {
                    if (!ok) return;
                    if (c == U'/') {
                        if (digits_since == 0) ok = false;
                        ++slashes;
                        digits_since = 0;
                        have_last = false;
                    } else {
                        if (have_last && g.rect.x0 < last_x) ok = false;
                        last_x = g.rect.x0;
                        have_last = true;
                        ++digits_since;
                    }
                });
            }
            if (ok && slashes == 2 && digits_since > 0)
                std::copy(s.begin(), s.end(), order.begin() + std::ptrdiff_t(p));
        }
        p = r;
    }

    // 12. A space drawn before an opening parenthesis in a right-to-left line.
    if (n >= 2) {
        std::size_t budget = 4096;
        std::size_t p = 1;
        bool stop = false;
        while (p < n && !stop) {
            if (!valid(p) || !valid(p - 1) || space_before[p] ||
                (at(p).text != "(" && at(p).text != ")") || at(p - 1).text.empty() ||
                !rtl_base(at(p - 1).text)) {
                ++p;
                continue;
            }
            const std::string mirror = at(p).text == "(" ? ")" : "(";
            std::size_t partner = kNone;
            bool seen_l = false;
            for (std::size_t q = p + 1; q < std::min(p + 256, n); ++q) {
                if (budget == 0) {
                    stop = true;
                    break;
                }
                --budget;
                if (!valid(q)) break;
                const std::string& t = at(q).text;
                if (t == mirror) {
                    if (seen_l) partner = q;
                    break;
                }
                if (any_code_point(t, is_rtl_class)) break;
                if (any_code_point(t, [](char32_t c) { return bidi_class(c) == Bidi::L; }))
                    seen_l = true;
            }
            if (stop) break;
            if (partner == kNone) {
                ++p;
                continue;
            }
            const std::size_t q = partner;
            const std::size_t o = at(p).text == "(" ? order[p] : order[q];
            if (o == 0 || o - 1 >= glyphs.size() || !glyphs[o - 1] ||
                glyphs[o - 1]->text.empty() || !all_white_space(glyphs[o - 1]->text)) {
                ++p;
                continue;
            }
            std::size_t found = kNone;
            bool clean = true;
            for (std::size_t s = q + 1; s < std::min(q + 8, n); ++s) {
                if (!valid(s) || !empty_or_white(at(s).text)) {
                    clean = false;
                    break;
                }
                if (order[s] == o - 1) {
                    found = s;
                    break;
                }
            }
            if (!clean || found == kNone) {
                p = q + 1;
                continue;
            }
            std::rotate(order.begin() + std::ptrdiff_t(p), order.begin() + std::ptrdiff_t(found),
                        order.begin() + std::ptrdiff_t(found + 1));
            std::rotate(space_before.begin() + std::ptrdiff_t(p),
                        space_before.begin() + std::ptrdiff_t(found),
                        space_before.begin() + std::ptrdiff_t(found + 1));
            p = found + 1;
        }
    }

    // 13. A leading space that belongs after a left-to-right word.
    if (n >= 4 && valid(0) && valid(1) && all_white_space(at(0).text) &&
        all_of_text(at(1).text, ltr_word_char)) {
        const std::size_t limit = std::min<std::size_t>(n, 258);
        std::size_t r = 2;
        bool bad = false;
        while (r < limit) {
            if (!valid(r)) {
                bad = true;
                break;
            }
            if (!all_of_text(at(r).text, ltr_word_char)) break;
            ++r;
        }
        const std::size_t e = r - 1;
        bool ok = !bad && r < n && order[e] + 1 == order[0];
        for (std::size_t i = 2; ok && i <= e; ++i) ok = order[i] == order[i - 1] + 1;
        if (ok && valid(r) && rtl_base(at(r).text)) {
            std::rotate(order.begin(), order.begin() + 1, order.begin() + std::ptrdiff_t(e + 1));
            std::rotate(space_before.begin(), space_before.begin() + 1,
                        space_before.begin() + std::ptrdiff_t(e + 1));
            space_before[0] = 0;
        }
    }

    // 14. No space where the texts already meet at whitespace.
    for (std::size_t i = 1; i < n; ++i)
        if (source_separator(at(i - 1).text, at(i).text)) space_before[i] = 0;
}

} // namespace quillery::text
