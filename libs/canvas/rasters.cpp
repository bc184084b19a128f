// Finished renders into the view: rasters become textures within the view's
// memory budgets, page texts are filed (and searched when a find is open),
// errors are kept for the page pass to show.
#include <algorithm>

#include "base/log.hpp"
#include "base/saturating.hpp"
#include "canvas/doc_view.hpp"

namespace quillery::canvas {

namespace {

constexpr std::string_view LOG_TARGET = "quillery_canvas::rasters";

std::size_t distance(std::size_t a, std::size_t b) {
    return a > b ? a - b : b - a;
}

std::size_t sum_bytes(const std::map<std::size_t, PageTex>& map) {
    std::size_t sum = 0;
    for (const auto& [p, tex] : map)
        if (tex.texture) sum = base::saturating_add(sum, texture_bytes(*tex.texture));
    return sum;
}

std::string texture_name(std::string_view prefix, DocId doc, std::size_t page) {
    return std::string(prefix) + doc.debug() + "-" + std::to_string(page);
}

} // namespace

void DocView::receive(TextureHost& host, const NextResult& next, bool inline_pool) {
    const double started = host.seconds();
    std::size_t made = 0;
    for (std::size_t taken = 0; taken < RECEIVE_MAX_RESULTS;) {
        std::optional<render::RenderedPage> result = next();
        if (!result) break;
        ++taken;
        const render::RenderRequest& req = result->request;
        const bool wanted = std::any_of(requested.begin(), requested.end(),
                                        [&](const auto& r) { return same_request(r, req); });
        if (wanted) {
            host.request_repaint();
            made = base::saturating_add(made, take_result(host, std::move(*result)));
        }
        // A clock that went backwards does not stop the loop.
        const double elapsed = host.seconds() - started;
        if (made > RECEIVE_MAX_BYTES || inline_pool || elapsed > RECEIVE_MAX_SECONDS) break;
    }
}

std::size_t DocView::take_result(TextureHost& host, render::RenderedPage result) {
    const render::RenderRequest& req = result.request;
    const std::size_t p = static_cast<std::size_t>(req.page);
    if (req.text) {
        if (result.text) {
            auto text = std::make_shared<GlyphText>(result.text);
            texts[p] = text;
            refresh_find_page(p, text.get());
        } else {
            base::log::warn(LOG_TARGET, "page {} text: {}", p + 1, result.error.value_or(""));
            text_failed.insert(p);
            refresh_find_page(p, nullptr);
        }
        return 0;
    }
    if (result.error) {
        base::log::warn(LOG_TARGET, "page {}: {}", p + 1, *result.error);
        errors[p] = *result.error;
        return 0;
    }
    const std::uint32_t w = result.width, h = result.height;
    if (w == 0 || h == 0 || w > host.max_texture_side() || h > host.max_texture_side()) return 0;
    if (result.elapsed_ms >= SLOW_PAGE_MS) slow_pages.insert(p);
    if (std::uint64_t{w} * h * 4 != result.pixels.size()) return 0;
    const std::size_t fresh = std::size_t{w} * h * 4;
    const std::uint64_t key = req.tag;
    const bool special = (key & (KEY_PRINT | KEY_GRID)) != 0;

    if (!special && !req.tile) {
        const bool thumb = (key & KEY_THUMBNAIL) != 0;
        auto& target = thumb ? thumbnails : pages;
        const std::size_t budget = thumb ? THUMBNAIL_TEXTURE_BUDGET : PAGE_TEXTURE_BUDGET;
        target.erase(p);
        std::size_t sum = sum_bytes(target);
        // Evict the pages farthest from the current one, never a visible
        // page raster.
        while (base::saturating_add(sum, fresh) > budget) {
            auto victim = target.end();
            for (auto it = target.begin(); it != target.end(); ++it) {
                if (!thumb && !visible.empty() && visible.contains(it->first)) continue;
                if (victim == target.end() ||
                    distance(it->first, page) > distance(victim->first, page))
                    victim = it;
            }
            if (victim == target.end()) break;
            target.erase(victim);
            sum = sum_bytes(target);
        }
        if ((sum >= budget || budget - sum < fresh) && !visible.contains(p)) return 0;
    } else if (!special) {
        const TileKey tk{p, key, req.tile->x, req.tile->y};
        tiles.erase(tk);
        std::size_t sum = 0;
        for (const auto& [k, tex] : tiles)
            if (tex) sum = base::saturating_add(sum, texture_bytes(*tex));
        if ((sum >= TILE_TEXTURE_BUDGET || TILE_TEXTURE_BUDGET - sum < fresh) &&
            !visible.contains(p))
            return 0;
    }

    ColorImage image = texture_image(w, h, std::move(result.pixels));
    if (req.tile && !special) {
        const std::string name = "tile-" + doc.debug() + "-" + std::to_string(p) + "-" +
                                 std::to_string(req.tile->x) + "-" + std::to_string(req.tile->y);
        const TileKey tk{p, key, req.tile->x, req.tile->y};
        tiles[tk] = host.load(name, std::move(image));
        stale_tiles.erase(tk);
    } else if (key & KEY_PRINT) {
        if (key & KEY_GRAY) image = grayscale(std::move(image));
        print_previews[p] = {static_cast<std::uint32_t>(key & 0xFFFF'FFFFu),
                             host.load(texture_name("print-", doc, p), std::move(image))};
    } else if (key & KEY_GRID) {
        grid_images[p] = {w, host.load(texture_name("grid-", doc, p), std::move(image))};
    } else if (key & KEY_THUMBNAIL) {
        thumbnails[p] = PageTex{host.load(texture_name("thumb-", doc, p), std::move(image)), key};
        stale_thumbnails.erase(p);
    } else {
        pages[p] = PageTex{host.load(texture_name("page-", doc, p), std::move(image)), key};
        rendering_since.erase(p);
    }
    return fresh;
}

std::optional<SharedTexture> DocView::page_raster(std::size_t p) const {
    const auto it = pages.find(p);
    if (it == pages.end() || !it->second.texture) return std::nullopt;
    return it->second.texture;
}

bool DocView::page_out_of_date(std::size_t p) const {
    if (const auto it = pages.find(p); it != pages.end() && it->second.key == KEY_OUT_OF_DATE)
        return true;
    return std::any_of(stale_tiles.begin(), stale_tiles.end(),
                       [&](const TileKey& k) { return std::get<0>(k) == p; });
}

void DocView::need_thumbnail(std::size_t p, bool on_screen) {
    if (p >= page_count) return;
    if (auto it = thumbnail_demand.find(p); it != thumbnail_demand.end()) {
        it->second = it->second || on_screen;
        return;
    }
    if (thumbnail_demand.size() >= MAX_THUMBNAIL_DEMAND) {
        if (!on_screen) return;
        const auto off = std::find_if(thumbnail_demand.begin(), thumbnail_demand.end(),
                                      [](const auto& e) { return !e.second; });
        if (off == thumbnail_demand.end()) return;
        thumbnail_demand.erase(off);
    }
    thumbnail_demand.emplace(p, on_screen);
}

RasterMemory DocView::raster_memory() const {
    RasterMemory m;
    m.thumbnail_count = thumbnails.size();
    m.thumbnail_bytes = sum_bytes(thumbnails);
    m.page_count = pages.size();
    m.page_bytes = sum_bytes(pages);
    m.tile_count = tiles.size();
    for (const auto& [k, tex] : tiles)
        if (tex) m.tile_bytes = base::saturating_add(m.tile_bytes, texture_bytes(*tex));
    m.thumbnail_demand = thumbnail_demand.size();
    m.pending_requests = requested.size();
    return m;
}

std::vector<std::pair<std::size_t, std::string>> DocView::page_errors() const {
    return {errors.begin(), errors.end()};
}

std::vector<std::size_t>
DocView::unwanted_page_textures(const std::set<std::size_t>& wanted) const {
    std::vector<std::size_t> out;
    for (const auto& [p, tex] : pages)
        if (!wanted.contains(p)) out.push_back(p);
    return out;
}

std::vector<std::size_t> DocView::unwanted_texts(const std::set<std::size_t>& wanted) const {
    std::vector<std::size_t> out;
    for (const auto& [p, t] : texts)
        if (wanted.empty() || !wanted.contains(p)) out.push_back(p);
    return out;
}

} // namespace quillery::canvas
