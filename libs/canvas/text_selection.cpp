// What is selected in a tab, in a fixed order of precedence, as text and as
// quadrilaterals. Only page texts already fetched contribute.
#include <algorithm>

#include "canvas/doc_view.hpp"

namespace quillery::canvas {

namespace {
const PageText* text_of_page(const std::map<std::size_t, SharedPageText>& texts, std::size_t p) {
    const auto it = texts.find(p);
    return it == texts.end() ? nullptr : it->second.get();
}
} // namespace

bool DocView::select_all() {
    if (organize) {
        for (std::size_t p = 0; p < page_count; ++p) selected_pages.insert(p);
        if (page_count > 0) selection_anchor = page;
        return page_count > 0;
    }
    if (continuous && page_count > 1) {
        selection.reset();
        all_selected = true;
        return selected_text().has_value();
    }
    all_selected = false;
    const PageText* t = text_of_page(texts, page);
    if (!t || t->glyph_count() == 0) return false;
    clear_selection();
    selection = std::pair{Selection{Selection::Glyphs{0, t->glyph_count() - 1}}, page};
    return true;
}

void DocView::clear_selection() {
    all_selected = false;
    selection.reset();
    remembered_selection.reset();
    area.clear();
}

std::optional<std::string> DocView::selected_text() const {
    auto non_empty = [](std::string s) -> std::optional<std::string> {
        if (s.empty()) return std::nullopt;
        return s;
    };
    if (all_selected) {
        std::string out;
        for (const auto& [p, t] : texts) {
            if (!t) continue;
            const std::string s = t->text_of(0, t->glyph_count());
            if (s.empty()) continue;
            if (!out.empty()) out += '\n';
            out += s;
        }
        return non_empty(std::move(out));
    }
    if (const auto& a = area.area(); a) {
        if (const PageText* t = text_of_page(texts, a->page))
            return non_empty(area_text(*t, a->rect));
    }
    if (!area.ranges().empty()) {
        std::string out;
        std::optional<std::size_t> last;
        for (const TextRange& r : area.ranges()) {
            if (last == r.page) continue;
            last = r.page;
            const PageText* t = text_of_page(texts, r.page);
            if (!t) continue;
            if (auto s = area.text_for_page(r.page, *t); s && !s->empty()) {
                if (!out.empty()) out += '\n';
                out += *s;
            }
        }
        return non_empty(std::move(out));
    }
    if (selection) {
        if (const PageText* t = text_of_page(texts, selection->second))
            return non_empty(selection->first.text(*t));
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::uint32_t>> DocView::ai_selection() const {
    std::vector<std::pair<std::string, std::uint32_t>> out;
    if (const auto& a = area.area(); a) {
        if (const PageText* t = text_of_page(texts, a->page))
            out.emplace_back(area_text(*t, a->rect), static_cast<std::uint32_t>(a->page + 1));
        return out;
    }
    if (!area.ranges().empty()) {
        std::optional<std::size_t> last;
        for (const TextRange& r : area.ranges()) {
            if (last == r.page) continue;
            last = r.page;
            if (const PageText* t = text_of_page(texts, r.page))
                if (auto s = area.text_for_page(r.page, *t))
                    out.emplace_back(std::move(*s), static_cast<std::uint32_t>(r.page + 1));
        }
        return out;
    }
    if (selection) {
        if (const PageText* t = text_of_page(texts, selection->second))
            out.emplace_back(selection->first.text(*t),
                             static_cast<std::uint32_t>(selection->second + 1));
    }
    return out;
}

std::optional<std::pair<std::size_t, std::vector<std::array<double, 8>>>>
DocView::selection_quads(const PageList& list) const {
    if (!selection || selection->second >= list.size()) return std::nullopt;
    const PageText* t = text_of_page(texts, selection->second);
    if (!t) return std::nullopt;
    std::vector<std::array<double, 8>> quads;
    for (const Rect& r : selection->first.rects(*t))
        quads.push_back(
            list[selection->second].view_rect_to_quad(r.min.x, r.min.y, r.max.x, r.max.y));
    if (quads.empty()) return std::nullopt;
    return std::pair{selection->second, std::move(quads)};
}

std::vector<std::size_t> DocView::pages_without_text(std::size_t start, std::size_t end) const {
    std::vector<std::size_t> out;
    for (std::size_t p = start; p < end; ++p)
        if (!texts.contains(p) && !text_failed.contains(p)) out.push_back(p);
    return out;
}

} // namespace quillery::canvas
