#include "canvas/upkeep.hpp"

#include <algorithm>
#include <cmath>

#include "base/saturating.hpp"
#include "canvas/page_pass.hpp"
#include "canvas/text_util.hpp"

namespace quillery::canvas {

namespace {

std::size_t distance(std::size_t a, std::size_t b) {
    return a > b ? a - b : b - a;
}

void add_neighbours(const DocView& view, UpkeepInput& in, std::uint32_t limit,
                    std::uint32_t reduced) {
    if (view.continuous || in.handled.empty()) return;
    const auto [f, l] = std::minmax_element(in.handled.begin(), in.handled.end());
    const std::size_t n = view.layout == PageLayout::TwoUp ? 2 : 1;
    std::vector<std::size_t> visit;
    for (std::size_t p = *l + 1; p <= *l + n; ++p) visit.push_back(p);
    for (std::size_t p = *f >= n ? *f - n : 0; p < *f; ++p) visit.push_back(p);
    for (std::size_t p : visit) {
        if (p >= view.page_count || p >= in.page_sizes.size() || view.errors.contains(p)) continue;
        const auto [w, h] = in.page_sizes[p];
        const float L = std::max(std::max(w, std::isnan(h) ? w : h), 1.0f);
        if (L * in.scale > static_cast<float>(limit)) {
            const float s = static_cast<float>(reduced) / L;
            in.wishes.push_back({p, s, scale_key(s), std::nullopt});
        } else {
            in.wishes.push_back({p, in.scale, in.key, std::nullopt});
        }
    }
}

void trim_tiles(DocView& view, const UpkeepInput& in) {
    std::set<std::size_t> with_tiles;
    for (const RequestEntry& w : in.wishes)
        if (w.tile) with_tiles.insert(w.page);
    const std::set<std::size_t> handled(in.handled.begin(), in.handled.end());
    std::erase_if(view.tiles, [&](const auto& e) {
        const std::size_t p = std::get<0>(e.first);
        const bool keep =
            distance(p, view.page) <= 2 &&
            (std::get<1>(e.first) == in.key || with_tiles.contains(p) || handled.contains(p));
        return !keep;
    });
    std::vector<std::pair<double, TileKey>> off;
    for (const auto& [k, tex] : view.tiles)
        if (std::get<1>(k) != in.key)
            off.emplace_back(
                std::fabs(std::log(static_cast<double>(std::get<1>(k)) / 65536.0 / in.scale)), k);
    std::stable_sort(off.begin(), off.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t count = 0;
    std::uint64_t bytes = 0;
    for (const auto& [score, k] : off) {
        const auto it = view.tiles.find(k);
        const std::uint64_t size = it->second ? texture_bytes(*it->second) : 0;
        if (count < OFF_SCALE_TILE_COUNT &&
            base::saturating_add(bytes, size) <= OFF_SCALE_TILE_BYTES) {
            ++count;
            bytes += size;
        } else {
            view.tiles.erase(it);
        }
    }
    std::erase_if(view.stale_tiles, [&](const TileKey& k) { return !view.tiles.contains(k); });
}

bool text_pending(const DocView& view, std::size_t p) {
    return std::any_of(view.requested.begin(), view.requested.end(),
                       [&](const render::RenderRequest& r) { return r.text && r.page == p; });
}

} // namespace

double note_render_scale(DocView& view, float scale, double now) {
    if (std::fabs(scale - view.last_scale) > 1.1920929e-7f) {
        view.last_scale = scale;
        view.zoom_settle = now + ZOOM_SETTLE_SECONDS;
        return 0.38;
    }
    return 0;
}

UpkeepResult finish_requests(DocView& view, UpkeepInput in) {
    UpkeepResult result;
    const std::uint32_t limit = std::min(in.max_texture_side, WHOLE_PAGE_LIMIT);
    const std::uint32_t reduced = std::min(in.max_texture_side, REDUCED_SIDE);

    // Paging edges of page-by-page display, read by the wheel pager.
    if (!view.continuous && !in.handled.empty()) {
        const float y = in.scroll_offset.y;
        const float max_y = std::max(in.content_height - in.viewport_height, 0.0f);
        view.page_edge =
            std::tuple{in.handled.front(), y <= (view.page_gaps ? 15.0f : 29.0f), y >= max_y - 1};
    } else {
        view.page_edge.reset();
    }

    if (view.last_scroll) {
        const Point d = in.scroll_offset - *view.last_scroll;
        if (std::hypot(d.x, d.y) > 2.0f) {
            view.scroll_settle = in.now + SCROLL_SETTLE_SECONDS;
            result.repaint_after = 0.28;
        }
    }
    view.last_scroll = in.scroll_offset;

    add_neighbours(view, in, limit, reduced);
    order_requests(in.wishes, in.handled, view.page);
    trim_tiles(view, in);

    std::vector<render::RenderRequest> requests;
    for (const RequestEntry& w : in.wishes) {
        render::RenderRequest r;
        r.view_zoom = view.zoom;
        r.page = w.page;
        r.tag = w.key;
        r.tile = w.tile;
        r.scale = w.zoom;
        r.small_image_flag = !w.tile && (w.zoom != in.scale || w.key != in.key);
        requests.push_back(r);
    }
    if (view.zoom_settle > in.now || view.scroll_settle > in.now)
        std::erase_if(requests, [&](const render::RenderRequest& r) {
            return !keep_while_settling(r, view, in.key);
        });

    std::vector<std::size_t> text_pages;
    auto want_text = [&](std::size_t p) {
        if (view.texts.contains(p) || view.text_failed.contains(p) || text_pending(view, p) ||
            std::find(text_pages.begin(), text_pages.end(), p) != text_pages.end())
            return;
        text_pages.push_back(p);
    };
    if (!in.hand_tool)
        for (std::size_t p : in.handled) want_text(p);
    const bool finding = view.find && !trim(view.find->searched).empty();
    if ((view.text_search_active || finding) && view.page_count > 0)
        for (std::size_t i = 0; i < view.page_count; ++i)
            want_text((view.page + i) % view.page_count);
    for (std::size_t p : text_pages) {
        render::RenderRequest r;
        r.view_zoom = 1.0f;
        r.page = p;
        r.tag = TEXT_REQUEST_KEY;
        r.scale = 1.0f;
        r.text = true;
        requests.push_back(r);
    }
    view.page_requests = std::move(requests);
    view.handled = std::set<std::size_t>(in.handled.begin(), in.handled.end());
    view.visible = view.handled;
    view.visible_pages = in.handled;
    return result;
}

} // namespace quillery::canvas
