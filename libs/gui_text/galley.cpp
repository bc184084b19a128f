#include "gui_text/galley.hpp"
#include "gui_text/hash.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include <unicode/ubidi.h>
#include <unicode/unistr.h>

#include "fonts/utf.hpp"

namespace quillery::gui_text {
namespace {

std::uint64_t fbits(float f) { return std::bit_cast<std::uint32_t>(f); }
std::uint64_t cbits(Color32 c) {
    return (std::uint64_t(c.r) << 24) | (std::uint64_t(c.g) << 16) | (std::uint64_t(c.b) << 8) | c.a;
}
std::uint64_t hash_string(std::string_view s) {
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (unsigned char c : s) h = (h ^ c) * 0x100000001B3ULL;
    return h;
}

// Whether a row's own text starts a right-to-left paragraph.
bool row_text_rtl(const std::string& text) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    return ubidi_getBaseDirection(u.getBuffer(), u.length()) == UBIDI_RTL;
}

} // namespace

LayoutJob LayoutJob::simple(std::string text, FontId font_id, Color32 color, float wrap_width) {
    LayoutJob job;
    job.sections.push_back(LayoutSection{0.0F, 0, text.size(), TextFormat::simple(font_id, color)});
    job.text = std::move(text);
    job.wrap.max_width = wrap_width;
    return job;
}

void LayoutJob::append(std::string_view more, float leading_space, TextFormat format) {
    const std::size_t start = text.size();
    text.append(more);
    if (leading_space == 0.0F && !sections.empty() && sections.back().format == format) {
        sections.back().byte_end = text.size();
        return;
    }
    sections.push_back(LayoutSection{leading_space, start, text.size(), std::move(format)});
}

std::uint64_t LayoutJob::hash() const {
    std::uint64_t h = hash_string(text);
    for (const LayoutSection& s : sections) {
        h = hash_mix(h, fbits(s.leading_space));
        h = hash_mix(h, s.byte_start);
        h = hash_mix(h, s.byte_end);
        const TextFormat& f = s.format;
        h = hash_mix(h, fbits(f.font_id.size));
        h = hash_mix(h, static_cast<std::uint64_t>(f.font_id.family.kind));
        h = hash_mix(h, hash_string(f.font_id.family.name));
        h = hash_mix(h, fbits(f.extra_letter_spacing));
        h = hash_mix(h, f.line_height ? fbits(*f.line_height) : 0xFFFFFFFFFULL);
        for (const Variation& v : f.variations) h = hash_mix(hash_mix(h, v.tag), fbits(v.value));
        h = hash_mix(h, cbits(f.color));
        h = hash_mix(h, cbits(f.background));
        h = hash_mix(h, fbits(f.expand_bg));
        h = hash_mix(h, f.italics);
        h = hash_mix(hash_mix(h, fbits(f.underline.width)), cbits(f.underline.color));
        h = hash_mix(hash_mix(h, fbits(f.strikethrough.width)), cbits(f.strikethrough.color));
        h = hash_mix(h, static_cast<std::uint64_t>(f.valign));
    }
    h = hash_mix(h, fbits(wrap.max_width));
    h = hash_mix(h, wrap.max_rows);
    h = hash_mix(h, wrap.break_anywhere);
    h = hash_mix(h, wrap.overflow_character ? *wrap.overflow_character : 0x110000);
    h = hash_mix(h, fbits(first_row_min_height));
    h = hash_mix(h, (std::uint64_t(break_on_newline) << 0) | (std::uint64_t(justify) << 1) |
                   (std::uint64_t(round_output_to_gui) << 2) |
                   (std::uint64_t(keep_trailing_whitespace) << 3) |
                   (std::uint64_t(bidi_reorder) << 4) | (std::uint64_t(neutral_text_rtl) << 5) |
                   (std::uint64_t(halign) << 6));
    return h;
}

std::vector<std::string_view> split_or_whole(std::string_view text, bool break_on_newline) {
    std::vector<std::string_view> out;
    if (!break_on_newline) {
        out.push_back(text);
        return out;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

std::string Row::text() const {
    std::string s;
    for (const Glyph& g : glyphs) fonts::utf::append(s, g.chr);
    return s;
}

std::vector<Row::Stop> Row::bidi_stops() const {
    std::vector<Stop> stops;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (!glyphs[i].bidi) continue;
        stops.push_back({i, true, glyphs[i].bidi->logical_start_x});
        stops.push_back({i + 1, false, glyphs[i].bidi->logical_end_x});
    }
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
        if (a.x != b.x) return a.x < b.x;
        return a.index < b.index;
    });
    std::vector<Stop> out;
    for (const Stop& s : stops) {
        if (!out.empty() && out.back().index == s.index && std::fabs(out.back().x - s.x) < 0.01F)
            continue;
        out.push_back(s);
    }
    return out;
}

std::pair<std::size_t, bool> Row::bidi_cursor_at(float x) const {
    const auto stops = bidi_stops();
    if (stops.empty()) return {0, false};
    const Stop* best = &stops.front();
    float best_d = std::fabs(best->x - x);
    for (const Stop& s : stops) {
        const float d = std::fabs(s.x - x);
        if (d < best_d) {
            best = &s;
            best_d = d;
        }
    }
    return {best->index, best->prefer_next_row};
}

std::vector<std::pair<float, float>> Row::selection_x_ranges(std::size_t start,
                                                             std::size_t end) const {
    std::vector<std::pair<float, float>> out;
    if (end > glyphs.size() || start > end) return out;
    std::vector<std::pair<float, float>> ranges;
    for (std::size_t i = start; i < end; ++i)
        ranges.emplace_back(glyphs[i].pos.x, glyphs[i].pos.x + glyphs[i].advance_width);
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& r : ranges) {
        if (!out.empty() && r.first <= out.back().second + 0.5F) {
            if (!std::isnan(r.second)) out.back().second = std::max(out.back().second, r.second);
        } else {
            out.push_back(r);
        }
    }
    return out;
}

std::size_t Galley::row_start(std::size_t row) const {
    std::size_t s = 0;
    for (std::size_t i = 0; i < row && i < rows.size(); ++i)
        s += rows[i].row->glyphs.size() + (rows[i].ends_with_newline ? 1 : 0);
    return s;
}

Galley::RowAt Galley::locate(CCursor c) const {
    std::size_t s = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::size_t n = rows[i].row->glyphs.size();
        if (s <= c.index && c.index <= s + n) {
            const std::size_t col = c.index - s;
            if (!(c.prefer_next_row && col == n && !rows[i].ends_with_newline)) return {i, s, col};
        }
        s += n + (rows[i].ends_with_newline ? 1 : 0);
    }
    if (rows.empty()) return {0, 0, 0};
    const std::size_t last = rows.size() - 1;
    const std::size_t n = rows[last].row->glyphs.size();
    return {last, row_start(last), n + (rows[last].ends_with_newline ? 1 : 0)};
}

CCursor Galley::end() const {
    if (rows.empty()) return {};
    return {row_start(rows.size()), true};
}

namespace {
// Caret x of a column in a bidirectional row (row-relative).
float bidi_caret_x(const Row& row, std::size_t column, bool prefer_next_row) {
    std::optional<float> prev_end;
    if (column > 0 && column - 1 < row.glyphs.size() && row.glyphs[column - 1].bidi)
        prev_end = row.glyphs[column - 1].bidi->logical_end_x;
    if (column < row.glyphs.size() && row.glyphs[column].bidi) {
        if (prefer_next_row || !prev_end) return row.glyphs[column].bidi->logical_start_x;
        return *prev_end;
    }
    return prev_end.value_or(0.0F);
}

std::size_t column_at_x(const Row& row, float x) {
    for (std::size_t i = 0; i < row.glyphs.size(); ++i)
        if (row.glyphs[i].pos.x + row.glyphs[i].advance_width / 2.0F > x) return i;
    return row.glyphs.size();
}
} // namespace

CCursor Galley::cursor_from_pos(Vec2 p) const {
    if (rows.empty()) return {};
    if (p.y < rows.front().pos.y - 5.0F) return {0, false};
    const PlacedRow& lastr = rows.back();
    if (p.y > lastr.pos.y + lastr.row->size.y + 5.0F) return end();
    std::optional<CCursor> best;
    float best_d = INFINITY;
    std::size_t s = 0;
    for (const PlacedRow& pr : rows) {
        const float top = pr.pos.y, bottom = pr.pos.y + pr.row->size.y;
        const bool holds = top <= p.y && p.y <= bottom;
        const float d = std::min(std::fabs(top - p.y), std::fabs(bottom - p.y));
        if (holds || d < best_d) {
            CCursor c;
            if (pr.row->is_bidi()) {
                const auto [col, flag] = pr.row->bidi_cursor_at(p.x - pr.pos.x);
                c = {s + col, flag};
            } else {
                const std::size_t col = column_at_x(*pr.row, p.x - pr.pos.x);
                c = {s + col, col < pr.row->glyphs.size()};
            }
            if (holds) return c;
            best = c;
            best_d = d;
        }
        s += pr.row->glyphs.size() + (pr.ends_with_newline ? 1 : 0);
    }
    return best.value_or(CCursor{});
}

Rect Galley::pos_from_cursor(CCursor cursor) const {
    if (rows.empty()) return {};
    const RowAt at = locate(cursor);
    const PlacedRow& pr = rows[at.row];
    const Row& row = *pr.row;
    const float top = pr.pos.y, bottom = pr.pos.y + row.size.y;
    float x = 0.0F;
    if (!row.is_bidi())
        x = at.column < row.glyphs.size() ? row.glyphs[at.column].pos.x : row.size.x;
    else
        x = bidi_caret_x(row, at.column, cursor.prefer_next_row);
    return {{pr.pos.x + x, top}, {pr.pos.x + x, bottom}};
}

CCursor Galley::clamp_cursor(CCursor c) const {
    if (rows.empty()) return {0, c.prefer_next_row};
    const RowAt at = locate(c);
    return {at.start + std::min(at.column, rows[at.row].row->glyphs.size()), c.prefer_next_row};
}

CCursor Galley::cursor_begin_of_row(CCursor c) const {
    if (rows.empty()) return {};
    const RowAt at = locate(c);
    return {at.start, !rows[at.row].row->glyphs.empty()};
}

CCursor Galley::cursor_end_of_row(CCursor c) const {
    if (rows.empty()) return {};
    const RowAt at = locate(c);
    return {at.start + rows[at.row].row->glyphs.size(), false};
}

CCursor Galley::cursor_begin_of_paragraph(CCursor c) const {
    if (rows.empty()) return {};
    std::size_t r = locate(c).row;
    while (r > 0 && !rows[r - 1].ends_with_newline) --r;
    return {row_start(r), !rows[r].row->glyphs.empty()};
}

CCursor Galley::cursor_end_of_paragraph(CCursor c) const {
    if (rows.empty()) return {};
    std::size_t r = locate(c).row;
    while (r + 1 < rows.size() && !rows[r].ends_with_newline) ++r;
    return {row_start(r) + rows[r].row->glyphs.size(), false};
}

namespace {
CCursor cursor_in_target_row(const Galley& g, std::size_t target, float h) {
    const PlacedRow& pr = g.rows[target];
    if (pr.row->is_bidi())
        return g.cursor_from_pos({h, pr.pos.y + pr.row->size.y / 2.0F});
    const std::size_t col = column_at_x(*pr.row, h - pr.pos.x);
    return {g.row_start(target) + col, col < pr.row->glyphs.size()};
}
} // namespace

std::pair<CCursor, std::optional<float>> Galley::cursor_up_one_row(CCursor c,
                                                                   std::optional<float> h) const {
    if (rows.empty()) return {{}, std::nullopt};
    const float x = h.value_or(pos_from_cursor(c).min.x);
    const RowAt at = locate(c);
    if (at.row == 0) return {{0, false}, std::nullopt};
    return {cursor_in_target_row(*this, at.row - 1, x), x};
}

std::pair<CCursor, std::optional<float>> Galley::cursor_down_one_row(CCursor c,
                                                                     std::optional<float> h) const {
    if (rows.empty()) return {{}, std::nullopt};
    const float x = h.value_or(pos_from_cursor(c).min.x);
    const RowAt at = locate(c);
    if (at.row + 1 >= rows.size()) return {end(), std::nullopt};
    return {cursor_in_target_row(*this, at.row + 1, x), x};
}

std::optional<CCursor> Galley::bidi_visual_step(CCursor c, bool right) const {
    if (rows.empty()) return std::nullopt;
    const RowAt at = locate(c);
    const Row& row = *rows[at.row].row;
    if (!row.is_bidi()) return std::nullopt;
    const float caret = bidi_caret_x(row, at.column, c.prefer_next_row);
    const auto stops = row.bidi_stops();
    const Row::Stop* found = nullptr;
    if (right) {
        for (const Row::Stop& s : stops)
            if (s.x > caret + 0.01F) {
                found = &s;
                break;
            }
    } else {
        for (const Row::Stop& s : stops)
            if (s.x < caret - 0.01F) found = &s;
    }
    if (found) return CCursor{at.start + std::min(found->index, row.glyphs.size()),
                              found->prefer_next_row};
    const bool rtl = row_text_rtl(row.text());
    const bool next = right != rtl;
    if (next ? at.row + 1 >= rows.size() : at.row == 0) return c;
    const std::size_t t = next ? at.row + 1 : at.row - 1;
    const PlacedRow& tr = rows[t];
    const float y = tr.pos.y + tr.row->size.y / 2.0F;
    const float x = right ? tr.pos.x - 1.0F : tr.pos.x + tr.row->size.x + 1.0F;
    return cursor_from_pos({x, y});
}

void Galley::round_to_gui(float max_width) {
    for (PlacedRow& pr : rows) {
        const Vec2 s{snap_to_gui(pr.row->size.x), snap_to_gui(pr.row->size.y)};
        if (!(s == pr.row->size)) pr.row_mut().size = s;
    }
    const bool exceeded = rect.width() > max_width + 1.0F;
    rect = {{snap_to_gui(rect.min.x), snap_to_gui(rect.min.y)},
            {snap_to_gui(rect.max.x), snap_to_gui(rect.max.y)}};
    if (!exceeded) {
        const float r = std::min(rect.max.x, rect.min.x + max_width);
        if (!std::isnan(r)) rect.max.x = std::floor(r * 32.0F) / 32.0F;
    }
}

Galley Galley::concat(std::shared_ptr<const LayoutJob> job,
                      const std::vector<std::shared_ptr<const Galley>>& parts,
                      float pixels_per_point) {
    Galley g;
    g.job = std::move(job);
    g.pixels_per_point = pixels_per_point;
    g.rect = {};
    g.mesh_bounds = Rect::nothing();
    float max_width = 0.0F;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const Galley& part = *parts[p];
        const float y_offset = g.rect.height();
        for (std::size_t r = 0; r < part.rows.size(); ++r) {
            PlacedRow pr = part.rows[r];
            pr.pos = {snap_to_pixel(pr.pos.x, pixels_per_point),
                      snap_to_pixel(pr.pos.y + y_offset, pixels_per_point)};
            g.rect.extend_with(pr.pos);
            g.rect.extend_with(pr.pos + pr.row->size);
            g.mesh_bounds = g.mesh_bounds.united(pr.row->visuals.mesh_bounds.translated(pr.pos));
            if (r + 1 == part.rows.size() && p + 1 < parts.size()) pr.ends_with_newline = true;
            g.rows.push_back(std::move(pr));
        }
        g.num_vertices += part.num_vertices;
        g.num_indices += part.num_indices;
        g.elided = g.elided || part.elided;
        if (!std::isnan(part.intrinsic_size.x)) max_width = std::max(max_width, part.intrinsic_size.x);
        g.intrinsic_size.y += part.intrinsic_size.y;
    }
    g.intrinsic_size.x = max_width;
    if (g.job && g.job->round_output_to_gui) g.round_to_gui(g.job->wrap.max_width);
    return g;
}

} // namespace quillery::gui_text
