#include "canvas/text_input.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillery::canvas {

namespace {

Rect to_screen(const PageXform& x, const Rect& r) {
    const Point a = x.norm_to_screen(r.min.x / x.width, r.min.y / x.height);
    const Point b = x.norm_to_screen(r.max.x / x.width, r.max.y / x.height);
    return Rect{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

Rect grown(const Rect& r, float d) { return Rect{{r.min.x - d, r.min.y - d}, {r.max.x + d, r.max.y + d}}; }

bool over_glyph(const PageText& text, Point p) {
    for (std::size_t i = 0; i < text.glyph_count(); ++i)
        if (text.glyph_box(i).contains(p))
            return true;
    return false;
}

Selection::Glyphs* glyphs_on(DocView& view, std::size_t page) {
    if (!view.selection || view.selection->second != page)
        return nullptr;
    return std::get_if<Selection::Glyphs>(&view.selection->first.value);
}

} // namespace

std::vector<Highlight> page_highlights(const DocView& view, std::size_t page, const PageText& text,
                                       const PageXform& xform, bool area_dragged) {
    std::vector<Highlight> out;
    for (std::size_t g : view.area.page_glyphs(page))
        if (g < text.glyph_count())
            out.push_back({to_screen(xform, text.glyph_box(g)), SELECTION_FILL, 1, false});
    if (view.find) {
        for (std::size_t i = 0; i < view.find->matches.size(); ++i) {
            const auto& [p, span] = view.find->matches[i];
            if (p != page)
                continue;
            const bool current = view.find->current == i;
            for (const Rect& r : text.line_rects(span.start, span.end))
                out.push_back({grown(to_screen(xform, r), 1), current ? FIND_CURRENT_FILL : FIND_FILL, 2, false});
        }
    }
    if (view.all_selected)
        for (const Rect& r : text.line_rects(0, text.glyph_count()))
            out.push_back({to_screen(xform, r), SELECTION_FILL, 1, false});
    if (view.selection && view.selection->second == page) {
        for (const Rect& r : view.selection->first.rects(text))
            out.push_back({to_screen(xform, r), SELECTION_FILL, 1, false});
        if (const auto* c = std::get_if<Selection::Column>(&view.selection->first.value); c && area_dragged)
            out.push_back({to_screen(xform, c->rect), COLUMN_OUTLINE, 0, true});
    }
    return out;
}

TextCursor page_text_input(DocView& view, std::size_t page, const PageText& text,
                           const PageXform& xform, const TextPointer& in) {
    if (!in.hover || !xform.rect.contains(*in.hover))
        return TextCursor::None;
    const Point p = xform.screen_to_view(*in.hover);
    const bool glyph_under = over_glyph(text, p);
    const bool column_mode = in.column_tool || in.alt;
    const TextCursor cursor =
        column_mode ? TextCursor::Crosshair : (glyph_under ? TextCursor::Beam : TextCursor::None);
    const bool press_inside = in.press_origin && xform.rect.contains(*in.press_origin);

    // Press: count the presses in a row and select a unit at once.
    if (in.pressed && press_inside) {
        const float limit = std::min(in.max_click_distance, 4.0f);
        const bool again = in.time - view.last_press_time <= in.double_click_delay && view.last_press_pos &&
                           std::hypot(in.hover->x - view.last_press_pos->x, in.hover->y - view.last_press_pos->y) <=
                               limit;
        if (again) {
            if (view.click_count < std::numeric_limits<std::uint32_t>::max())
                ++view.click_count;
        } else {
            view.click_count = 1;
        }
        view.last_press_time = in.time;
        view.last_press_pos = *in.hover;
        if ((view.click_count == 2 || (view.click_count >= 3 && in.default_family)) && glyph_under) {
            if (const auto g = text.nearest(p))
                if (const auto u = click_unit(text, view.click_count, *g))
                    view.selection = std::pair{Selection{Selection::Glyphs{u->first, u->second}}, page};
        }
    }
    const std::uint32_t now_unit = (!in.default_family && view.click_count >= 3) ? 1 : view.click_count;

    // Drag start: anchor where the press began (a unit made by a multi-press stays).
    if (in.drag_started && press_inside) {
        view.remembered_selection.reset();
        view.selection_dragging = true;
        const Point a = xform.screen_to_view(in.press_origin.value_or(*in.hover));
        if (view.click_count <= 1) {
            if (column_mode) {
                view.selection = std::pair{Selection{Selection::Column{Rect{a, p}}}, page};
            } else if (const auto g = text.nearest(a)) {
                view.selection = std::pair{Selection{Selection::Glyphs{*g, *g}}, page};
            } else {
                view.selection.reset();
            }
        }
    }

    // Drag: extend the selection on this page.
    if (in.dragged && view.selection && view.selection->second == page) {
        auto& value = view.selection->first.value;
        if (auto* c = std::get_if<Selection::Column>(&value)) {
            c->rect.max = p;
        } else if (auto* g = std::get_if<Selection::Glyphs>(&value)) {
            if (const auto head = text.nearest(p)) {
                if (now_unit <= 1) {
                    g->head = *head;
                } else if (const auto a = click_unit(text, now_unit, g->anchor)) {
                    // Whole units, keeping the anchor's unit whichever way the pointer goes.
                    const auto b = click_unit(text, now_unit, *head).value_or(std::pair{*head, *head});
                    if (b.first < a->first) {
                        g->anchor = a->second;
                        g->head = b.first;
                    } else {
                        g->anchor = a->first;
                        g->head = std::max(a->second, b.second);
                    }
                }
            }
        }
    }

    // Drag stop: an empty column selection goes.
    if (in.drag_stopped && view.selection && view.selection->second == page) {
        if (std::holds_alternative<Selection::Column>(view.selection->first.value) &&
            view.selection->first.text(text).empty())
            view.selection.reset();
    }

    // Release.
    if (in.clicked) {
        const bool multi = (in.triple_clicked && view.click_count > 2) || (in.double_clicked && view.click_count >= 2);
        if (!glyph_under && !in.shift) {
            view.selection.reset();
        } else if (multi && now_unit >= 2 && glyph_under) {
            if (!view.selection)
                if (const auto g = text.nearest(p))
                    if (const auto u = click_unit(text, now_unit, *g))
                        view.selection = std::pair{Selection{Selection::Glyphs{u->first, u->second}}, page};
        } else if (view.click_count < 2) {
            Selection::Glyphs* g = in.shift ? glyphs_on(view, page) : nullptr;
            const auto head = text.nearest(p);
            if (g && head)
                g->head = *head;
            else
                view.selection.reset();
        }
    }
    return cursor;
}

} // namespace quillery::canvas
