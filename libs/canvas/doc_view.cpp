// The lifecycle of a tab's view: construction and the operations that keep it
// consistent with the document after edits, reloads and display changes.
#include "canvas/doc_view.hpp"

#include <algorithm>

#include "base/siphash.hpp"

namespace quillery::canvas {

bool same_request(const render::RenderRequest& a, const render::RenderRequest& b) {
    return a.view_zoom == b.view_zoom && a.page == b.page && a.tag == b.tag && a.tile == b.tile &&
           a.scale == b.scale && a.text == b.text && a.small_image_flag == b.small_image_flag;
}

DocView DocView::make(DocId doc, const PageList& pages, const ViewDefaults& defaults) {
    DocView v;
    v.doc = doc;
    v.page_count = pages.size();
    for (const PageInfo& p : pages) v.page_heights.push_back(p.height);
    v.zoom = defaults.zoom;
    v.fit = defaults.fit;
    v.layout = defaults.layout;
    v.continuous = defaults.continuous;
    v.page_gaps = defaults.page_gaps;
    v.highlight_fields = defaults.highlight_fields;
    return v;
}

void DocView::invalidate_content() {
    for (auto& [p, tex] : pages) tex.key = KEY_OUT_OF_DATE;
    for (const auto& [p, tex] : thumbnails) stale_thumbnails.insert(p);
    for (auto& [p, preview] : print_previews) preview.first = ~std::uint32_t{0};
    grid_images.clear();
    tiles.clear();
    stale_tiles.clear();
    texts.clear();
    area.clear();
    text_failed.clear();
    errors.clear();
    slow_pages.clear();
    rendering_since.clear();
    requested.clear();
    selection.reset();
    all_selected = false;
    if (find) {
        find->matches.clear();
        find->current.reset();
    }
}

void DocView::page_changed(std::size_t p) {
    area.clear();
    if (auto it = pages.find(p); it != pages.end()) it->second.key = KEY_OUT_OF_DATE;
    if (thumbnails.contains(p)) stale_thumbnails.insert(p);
    if (auto it = print_previews.find(p); it != print_previews.end())
        it->second.first = ~std::uint32_t{0};

    // Keep the tiles of one key (the current tile key, else the largest the
    // page has) and mark them out of date; drop the page's other tiles.
    std::optional<std::uint64_t> keep = tile_key;
    if (!keep) {
        for (const auto& [k, tex] : tiles)
            if (std::get<0>(k) == p && (!keep || std::get<1>(k) > *keep)) keep = std::get<1>(k);
    }
    std::erase_if(tiles, [&](const auto& entry) {
        return std::get<0>(entry.first) == p && std::get<1>(entry.first) != keep;
    });
    std::erase_if(stale_tiles,
                  [&](const TileKey& k) { return std::get<0>(k) == p && std::get<1>(k) != keep; });
    for (const auto& [k, tex] : tiles)
        if (std::get<0>(k) == p) stale_tiles.insert(k);

    slow_pages.erase(p);
    texts.erase(p);
    text_failed.erase(p);
    errors.erase(p);
    requested.clear();
    if (selection && selection->second == p) selection.reset();
}

void DocView::document_changed(const PageList& list) {
    invalidate_content();
    queue_reset = true;
    page_count = list.size();
    page_heights.clear();
    for (const PageInfo& p : list) page_heights.push_back(p.height);
    const std::size_t last = last_page();
    page = std::min(page, last);
    std::erase_if(selected_pages, [&](std::size_t p) { return p > last; });
    if (selection_anchor && *selection_anchor > last) selection_anchor.reset();
    scroll_to.reset();
    dest_target.reset();
    zoom_anchor.reset();
    flash.reset();
    dragged_pages.reset();
    thumbnail_drag.reset();
    reset_wheel();
}

void DocView::document_replaced(const PageList& list) {
    DocView fresh = make(doc, list, ViewDefaults{});
    fresh.zoom = zoom;
    fresh.fit = fit;
    fresh.rotation = rotation;
    fresh.page = page;
    fresh.layout = layout;
    fresh.continuous = continuous;
    fresh.page_gaps = page_gaps;
    fresh.organize = organize;
    fresh.thumbnail_zoom = thumbnail_zoom;
    fresh.grid_scale = grid_scale;
    fresh.highlight_fields = highlight_fields;
    fresh.hide_notices = hide_notices;
    fresh.cover = cover;
    fresh.laid_out = laid_out;
    fresh.close_request = close_request;
    fresh.revision_of = std::move(revision_of);
    fresh.fullscreen_display = fullscreen_display;
    fresh.view_rect = view_rect;
    fresh.area_size = area_size;
    fresh.back = std::move(back);
    fresh.forward = std::move(forward);
    if (find) {
        Find kept;
        kept.query = find->query;
        kept.searched = find->searched;
        kept.case_sensitive = find->case_sensitive;
        kept.whole_words = find->whole_words;
        kept.match_diacritics = find->match_diacritics;
        fresh.find = std::move(kept);
    }
    fresh.pages = std::move(pages);
    fresh.thumbnails = std::move(thumbnails);
    *this = std::move(fresh);
    document_changed(list);
    const std::optional<std::string>& label =
        page < list.size() ? list[page].label : std::optional<std::string>{};
    page_input = current_page_label(label);
    page_input_changed = true;
}

void DocView::reset_wheel() {
    wheel_pager.accum = 0;
    scroll_boost = {};
}

std::uint64_t page_input_id(DocId doc) {
    const std::string seed = "page-input/" + doc.debug();
    const std::uint64_t h = base::siphash13_64(base::as_span(seed));
    return h == 0 ? 1 : h;
}

} // namespace quillery::canvas
