// Find in the page view: matches over the page texts fetched so far, kept in
// page order; the list grows as page texts arrive.
#include <algorithm>
#include <limits>

#include "canvas/doc_view.hpp"
#include "canvas/text_util.hpp"

namespace quillery::canvas {

namespace {

void sort_matches(Find& f) {
    std::stable_sort(f.matches.begin(), f.matches.end(), [](const auto& a, const auto& b) {
        return std::pair{a.first, a.second.start} < std::pair{b.first, b.second.start};
    });
}

void search_page(Find& f, std::size_t page, const PageText& text) {
    for (const GlyphSpan& span :
         text.find(f.searched, f.options(), std::numeric_limits<std::size_t>::max()))
        f.matches.emplace_back(page, span);
}

std::optional<std::size_t> first_at_or_after(const Find& f, std::size_t page) {
    if (f.matches.empty()) return std::nullopt;
    for (std::size_t i = 0; i < f.matches.size(); ++i)
        if (f.matches[i].first >= page) return i;
    return 0;
}

} // namespace

void DocView::rerun_find() {
    if (!find) return;
    find->searched = find->query;
    find->matches.clear();
    find->current.reset();
    if (trim(find->searched).empty()) return;
    for (const auto& [p, text] : texts)
        if (text) search_page(*find, p, *text);
    sort_matches(*find);
    if (const auto cur = first_at_or_after(*find, page)) {
        find->current = cur;
        flash_match(find->matches[*cur].first);
    }
}

void DocView::find_step(bool forward_dir) {
    if (!find || find->matches.empty()) return;
    const std::size_t n = find->matches.size();
    const std::size_t i = find->current.value_or(0);
    go_to_match(forward_dir ? (i + 1) % n : (i + n - 1) % n);
}

void DocView::go_to_match(std::size_t index) {
    if (!find || index >= find->matches.size()) return;
    find->current = index;
    const std::size_t match_page = find->matches[index].first;
    jump(match_page);
    dest_target.reset();
    flash_match(std::min(match_page, last_page()));
}

void DocView::flash_match(std::size_t match_page) {
    float f = 0;
    if (find && find->current && *find->current < find->matches.size()) {
        const auto& [p, span] = find->matches[*find->current];
        const auto it = texts.find(p);
        if (it != texts.end() && it->second && span.start < it->second->glyph_count() &&
            p < page_heights.size() && page_heights[p] > 0) {
            f = std::clamp((it->second->glyph_box(span.start).min.y - 60) / page_heights[p], 0.0f,
                           1.0f);
        }
    }
    scroll_to = std::pair{match_page, f};
    page = match_page;
    reset_wheel();
}

void DocView::refresh_find_page(std::size_t text_page, const PageText* text) {
    if (!find || trim(find->searched).empty()) return;
    std::optional<std::pair<std::size_t, GlyphSpan>> remembered;
    const bool had_current = find->current && *find->current < find->matches.size();
    if (had_current) remembered = find->matches[*find->current];
    std::erase_if(find->matches, [&](const auto& m) { return m.first == text_page; });
    if (text) {
        search_page(*find, text_page, *text);
        sort_matches(*find);
    }
    if (remembered) {
        const auto it = std::find(find->matches.begin(), find->matches.end(), *remembered);
        if (it != find->matches.end()) {
            find->current = static_cast<std::size_t>(it - find->matches.begin());
            return;
        }
    }
    find->current = first_at_or_after(*find, page);
    if (!had_current && text && find->current) flash_match(find->matches[*find->current].first);
}

} // namespace quillery::canvas
