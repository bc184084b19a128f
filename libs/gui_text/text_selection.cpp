#include "gui_text/text_selection.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include "gui_text/hash.hpp"

namespace quillery::gui_text {
namespace {

// 0, then the cumulative end (in characters) of every word-break segment of
// the job's text.
std::vector<std::size_t> word_boundaries(const Galley& g) {
    std::vector<std::size_t> out{0};
    const std::string_view text = g.text();
    if (text.empty()) return out;
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), err));
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &err);
    if (U_FAILURE(err) || !it) {
        if (ut) utext_close(ut);
        return out;
    }
    it->setText(ut, err);
    // Byte offsets to character counts.
    std::size_t chars = 0, byte = 0;
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) {
        const auto target = static_cast<std::size_t>(b);
        while (byte < target && byte < text.size()) {
            if ((static_cast<unsigned char>(text[byte]) & 0xC0) != 0x80) ++chars;
            ++byte;
        }
        if (chars > out.back()) out.push_back(chars);
    }
    utext_close(ut);
    return out;
}

// Caret x of a cursor inside a bidirectional row (row-relative).
float caret_x_in_row(const Row& row, std::size_t column, bool prefer_next_row) {
    const bool has = column < row.glyphs.size() && row.glyphs[column].bidi;
    const bool prev = column > 0 && column - 1 < row.glyphs.size() && row.glyphs[column - 1].bidi;
    if (has && (prefer_next_row || !prev)) return row.glyphs[column].bidi->logical_start_x;
    if (prev) return row.glyphs[column - 1].bidi->logical_end_x;
    return 0.0F;
}

CCursor visual_step(const Galley& g, CCursor c, bool right) {
    if (auto v = g.bidi_visual_step(c, right)) return *v;
    if (!right) return c.index == 0 ? text_start() : CCursor{c.index - 1, true};
    if (g.rows.empty()) return {0, true};
    return {std::min(c.index + 1, text_end(g).index), true};
}

float glyph_x_at(const Row& row, std::size_t column) {
    return column < row.glyphs.size() ? row.glyphs[column].pos.x : row.size.x;
}

void line(ImDrawList& list, Vec2 a, Vec2 b, Stroke s) {
    if (s.is_empty()) return;
    list.AddLine(ImVec2(a.x, a.y), ImVec2(b.x, b.y), IM_COL32(s.color.r, s.color.g, s.color.b, s.color.a),
                 s.width);
}

std::optional<double> blink(const CaretStyle& style, double t_since, bool& show) {
    show = true;
    if (!style.blink) return std::nullopt;
    const double period = static_cast<double>(style.on_duration) + style.off_duration;
    if (!(period > 0.0)) return std::nullopt;
    const double t = std::fmod(t_since, period);
    show = t < style.on_duration;
    return show ? style.on_duration - t : period - t;
}

} // namespace

CCursor text_start() { return {0, false}; }
CCursor text_end(const Galley& g) {
    if (g.rows.empty()) return {0, false};
    return g.end();
}

std::pair<CCursor, CCursor> CCursorRange::sorted() const {
    const CCursor a = primary, b = secondary;
    if (a.index < b.index) return {a, b};
    if (b.index < a.index) return {b, a};
    return !a.prefer_next_row ? std::pair{a, b} : std::pair{b, a};
}

bool CCursorRange::on_key_press(Os os, const Galley& g, Modifiers mods, Key key) {
    if (key == Key::A && mods.command) {
        primary = text_end(g);
        secondary = text_start();
        h_pos.reset();
        return true;
    }
    if ((key == Key::Left || key == Key::Right) && mods.none() && !is_empty()) {
        auto [first, last] = sorted();
        if (g.job && g.job->bidi_reorder) {
            const Rect fr = g.pos_from_cursor(first), lr = g.pos_from_cursor(last);
            if ((fr.min.x + fr.max.x) * 0.5F > (lr.min.x + lr.max.x) * 0.5F) std::swap(first, last);
        }
        primary = secondary = key == Key::Left ? first : last;
        h_pos.reset();
        return true;
    }
    const bool arrows = key == Key::Left || key == Key::Right || key == Key::Up || key == Key::Down ||
                        key == Key::Home || key == Key::End;
    if (arrows) {
        move_single_cursor(os, primary, h_pos, g, key, mods);
        if (!mods.shift) secondary = primary;
        return true;
    }
    const bool emacs = key == Key::A || key == Key::B || key == Key::E || key == Key::F ||
                       key == Key::N || key == Key::P;
    if (emacs && os == Os::Mac && mods.ctrl && !mods.shift) {
        move_single_cursor(os, primary, h_pos, g, key, mods);
        secondary = primary;
        return true;
    }
    return false;
}

bool CCursorRange::on_accessibility_selection(std::uint64_t widget_id, const Galley& g,
                                              std::uint64_t focus_node, std::size_t focus_offset,
                                              std::uint64_t anchor_node, std::size_t anchor_offset) {
    const auto f = ccursor_from_accessibility_text_position(widget_id, g, focus_node, focus_offset);
    const auto a = ccursor_from_accessibility_text_position(widget_id, g, anchor_node, anchor_offset);
    if (!f || !a) return false;
    primary = *f;
    secondary = *a;
    h_pos.reset();
    return true;
}

void move_single_cursor(Os os, CCursor& c, std::optional<float>& h_pos, const Galley& g, Key key,
                        Modifiers mods) {
    if (os == Os::Mac && mods.ctrl && !mods.shift) {
        switch (key) {
        case Key::A: c = g.cursor_begin_of_row(c); h_pos.reset(); return;
        case Key::E: c = g.cursor_end_of_row(c); h_pos.reset(); return;
        case Key::B: c = visual_step(g, c, false); h_pos.reset(); return;
        case Key::F: c = visual_step(g, c, true); h_pos.reset(); return;
        case Key::N: std::tie(c, h_pos) = g.cursor_down_one_row(c, h_pos); return;
        case Key::P: std::tie(c, h_pos) = g.cursor_up_one_row(c, h_pos); return;
        default: return;
        }
    }
    switch (key) {
    case Key::Left:
    case Key::Right: {
        const bool right = key == Key::Right;
        if (mods.ctrl || mods.alt) {
            if (auto w = bidi_visual_word(g, c, right)) {
                c = *w;
            } else {
                const auto bounds = word_boundaries(g);
                const std::size_t end = text_end(g).index;
                if (right) {
                    auto it = std::upper_bound(bounds.begin(), bounds.end(), c.index);
                    c = {it == bounds.end() ? end : std::min(*it, end), false};
                } else {
                    auto it = std::lower_bound(bounds.begin(), bounds.end(), c.index);
                    c = {it == bounds.begin() ? 0 : *std::prev(it), true};
                }
            }
        } else if (mods.mac_cmd) {
            c = right ? g.cursor_end_of_row(c) : g.cursor_begin_of_row(c);
        } else {
            c = visual_step(g, c, right);
        }
        h_pos.reset();
        return;
    }
    case Key::Up:
        if (mods.command) {
            c = text_start();
            h_pos.reset();
        } else {
            std::tie(c, h_pos) = g.cursor_up_one_row(c, h_pos);
        }
        return;
    case Key::Down:
        if (mods.command) {
            c = text_end(g);
            h_pos.reset();
        } else {
            std::tie(c, h_pos) = g.cursor_down_one_row(c, h_pos);
        }
        return;
    case Key::Home:
        c = mods.ctrl ? text_start() : g.cursor_begin_of_row(c);
        h_pos.reset();
        return;
    case Key::End:
        c = mods.ctrl ? text_end(g) : g.cursor_end_of_row(c);
        h_pos.reset();
        return;
    default:
        return;
    }
}

std::optional<CCursor> bidi_visual_word(const Galley& g, CCursor c, bool rightwards) {
    if (!g.job || !g.job->bidi_reorder || g.rows.empty()) return std::nullopt;
    const Galley::RowAt at = g.locate(c);
    const Row& row = *g.rows[at.row].row;
    if (!row.is_bidi()) return std::nullopt;
    const std::size_t row_start = c.index >= at.column ? c.index - at.column : 0;
    const auto bounds = word_boundaries(g);
    const float x = caret_x_in_row(row, at.column, c.prefer_next_row);
    const auto stops = row.bidi_stops();
    auto is_boundary = [&](std::size_t i) { return std::binary_search(bounds.begin(), bounds.end(), i); };
    if (rightwards) {
        for (const Row::Stop& s : stops)
            if (is_boundary(row_start + s.index) && s.x > x + 0.01F)
                return CCursor{row_start + s.index, s.prefer_next_row};
    } else {
        for (auto it = stops.rbegin(); it != stops.rend(); ++it)
            if (is_boundary(row_start + it->index) && it->x < x - 0.01F)
                return CCursor{row_start + it->index, it->prefer_next_row};
    }
    return std::nullopt;
}

std::uint64_t accessibility_chunk_id(std::uint64_t widget_id, std::size_t row, std::size_t chunk) {
    return hash_mix(hash_mix(widget_id, row), chunk);
}

std::optional<CCursor> ccursor_from_accessibility_text_position(std::uint64_t widget_id,
                                                                const Galley& g, std::uint64_t node,
                                                                std::size_t offset) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < g.rows.size(); ++i) {
        const PlacedRow& pr = g.rows[i];
        const std::size_t glyphs = pr.row->glyphs.size();
        const std::size_t n = glyphs + (pr.ends_with_newline ? 1 : 0);
        const std::size_t chunks = std::max<std::size_t>(1, (n + ACCESSIBILITY_CHUNK - 1) / ACCESSIBILITY_CHUNK);
        for (std::size_t k = 0; k < chunks; ++k) {
            if (accessibility_chunk_id(widget_id, i, k) != node) continue;
            const std::size_t in_row = ACCESSIBILITY_CHUNK * k + offset;
            const bool at_soft_end = in_row == glyphs && !pr.ends_with_newline && i + 1 < g.rows.size();
            return CCursor{start + in_row, !at_soft_end};
        }
        start += n;
    }
    return std::nullopt;
}

void paint_text_selection(std::shared_ptr<const Galley>& shared, const SelectionVisuals& visuals,
                          const CCursorRange& range, std::vector<RowVertexIndices>* out) {
    if (range.is_empty() || !shared || shared->rows.empty()) return;
    auto g = std::make_shared<Galley>(*shared);
    const auto [first, last] = range.sorted();
    const Galley::RowAt a = g->locate(first), b = g->locate(last);
    for (std::size_t ri = a.row; ri <= b.row && ri < g->rows.size(); ++ri) {
        PlacedRow& pr = g->rows[ri];
        Row& row = pr.row_mut();
        const std::size_t n = row.glyphs.size();
        const std::size_t c0 = std::min(ri == a.row ? a.column : 0, n);
        const std::size_t c1 = std::min(ri == b.row ? b.column : n, n);
        std::vector<std::pair<float, float>> ranges;
        if (row.is_bidi()) {
            ranges = row.selection_x_ranges(c0, c1);
        } else {
            const float left = ri == a.row ? glyph_x_at(row, a.column) : 0.0F;
            float right = row.size.x + (pr.ends_with_newline ? row.size.y / 2.0F : 0.0F);
            if (ri == b.row) right = glyph_x_at(row, b.column);
            ranges.emplace_back(left, right);
        }
        Mesh& mesh = row.visuals.mesh;
        auto recolor = [&](std::uint32_t first_vertex) {
            for (std::uint32_t v = first_vertex; v < first_vertex + 4 && v < mesh.vertices.size(); ++v)
                mesh.vertices[v].color = visuals.text;
        };
        for (std::size_t gi = c0; gi < c1; ++gi) {
            const Glyph& gl = row.glyphs[gi];
            if (!gl.uv_rect.is_nothing()) recolor(gl.first_vertex);
            for (const GlyphInk& ink : gl.ink)
                if (!ink.uv_rect.is_nothing()) recolor(ink.first_vertex);
        }
        for (const auto& [x0, x1] : ranges) {
            const auto v = static_cast<std::uint32_t>(mesh.vertices.size());
            for (const Vec2 p : {Vec2{x0, 0}, Vec2{x1, 0}, Vec2{x0, row.size.y}, Vec2{x1, row.size.y}})
                mesh.vertices.push_back({p, {0, 0}, visuals.fill});
            const std::array<std::uint32_t, 6> idx = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
            // Drawn after the backgrounds and before the glyphs.
            const auto at = mesh.indices.begin() + row.visuals.glyph_index_start;
            mesh.indices.insert(at, idx.begin(), idx.end());
            row.visuals.glyph_index_start += 6;
            if (out) out->push_back({ri, idx});
        }
        row.visuals.mesh_bounds = Rect::nothing();
        for (const Vertex& vx : mesh.vertices) row.visuals.mesh_bounds.extend_with(vx.pos);
    }
    g->num_vertices = 0;
    g->num_indices = 0;
    for (const PlacedRow& pr : g->rows) {
        g->num_vertices += pr.row->visuals.mesh.vertices.size();
        g->num_indices += pr.row->visuals.mesh.indices.size();
    }
    shared = std::move(g);
}

std::optional<double> paint_text_cursor(ImDrawList& list, Rect rect, const CaretStyle& style,
                                        double seconds) {
    bool show = true;
    const auto again = blink(style, seconds, show);
    if (show) {
        const float x = (rect.min.x + rect.max.x) * 0.5F;
        line(list, {x, rect.min.y}, {x, rect.max.y}, style.stroke);
    }
    return again;
}

void paint_underlines(ImDrawList& list, const Galley& g, std::size_t first_row, std::size_t first_column,
                      std::size_t last_row, std::size_t last_column, Vec2 origin, Stroke stroke) {
    if (first_row > last_row) return;
    for (std::size_t ri = first_row; ri <= last_row && ri < g.rows.size(); ++ri) {
        const PlacedRow& pr = g.rows[ri];
        const Row& row = *pr.row;
        const std::size_t c0 = ri == first_row ? first_column : 0;
        const std::size_t c1 = ri == last_row ? last_column : row.glyphs.size();
        std::vector<std::pair<float, float>> pieces;
        if (row.is_bidi())
            pieces = row.selection_x_ranges(c0, std::min(c1, row.glyphs.size()));
        else
            pieces.emplace_back(glyph_x_at(row, c0), glyph_x_at(row, c1));
        const float y = origin.y + pr.pos.y + row.size.y;
        for (const auto& [x0, x1] : pieces)
            line(list, {origin.x + pr.pos.x + x0, y}, {origin.x + pr.pos.x + x1, y}, stroke);
    }
}

std::optional<double> paint_ime_preedit_text_visuals(
    ImDrawList& list, const Galley& g, Composition comp,
    std::optional<std::pair<std::size_t, std::size_t>>& selection, Vec2 origin, float row_height,
    const CaretStyle& style, double seconds) {
    if (comp.end.index <= comp.start.index) return std::nullopt;
    const std::size_t len = comp.end.index - comp.start.index;
    const std::size_t s = comp.start.index;
    const Stroke highlight{2.0F, style.stroke.color};
    Stroke underline{2.0F, style.stroke.color};
    underline.color.a = static_cast<std::uint8_t>(underline.color.a / 2);
    underline.color.r = static_cast<std::uint8_t>(underline.color.r / 2);
    underline.color.g = static_cast<std::uint8_t>(underline.color.g / 2);
    underline.color.b = static_cast<std::uint8_t>(underline.color.b / 2);
    auto under = [&](std::size_t from, std::size_t to, Stroke st) {
        const CCursor a{from, comp.start.prefer_next_row};
        const CCursor b = to == comp.end.index ? comp.end : CCursor{to, comp.start.prefer_next_row};
        const auto la = g.locate(a), lb = g.locate(b);
        paint_underlines(list, g, la.row, la.column, lb.row, lb.column, origin, st);
    };
    if (selection) selection->second = std::min(selection->second, len);
    if (!selection) {
        under(s, s + len, underline);
        return std::nullopt;
    }
    const auto [a, b] = *selection;
    if (a != b) {
        if (a > 0) under(s, s + a, underline);
        under(s + a, s + b, highlight);
        if (b < len) under(s + b, s + len, underline);
        return std::nullopt;
    }
    under(s, s + len, underline);
    Rect r = g.pos_from_cursor({s + b, comp.start.prefer_next_row});
    r.max.y = std::max(r.max.y, r.min.y + row_height);
    r = {{r.min.x - 1.5F + origin.x, r.min.y - 1.5F + origin.y}, {r.max.x + 1.5F + origin.x, r.max.y + 1.5F + origin.y}};
    return paint_text_cursor(list, r, style, seconds);
}

} // namespace quillery::gui_text
