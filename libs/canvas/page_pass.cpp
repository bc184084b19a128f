#include "canvas/page_pass.hpp"

#include <algorithm>
#include <cmath>

namespace quillery::canvas {

namespace {

bool meets(const Rect& a, const Rect& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

Rect grown(const Rect& r, float d) {
    return Rect{{r.min.x - d, r.min.y - d}, {r.max.x + d, r.max.y + d}};
}

float snap_pos(float v, float ppp) {
    // Half away from zero, as std::round does.
    return std::round(v * ppp) / ppp;
}

std::uint32_t pixels(float points, float scale) {
    const float v = std::ceil(points * scale - 0.01f);
    if (!(v >= 1)) return 1;
    return v > 4.0e9f ? 4000000000u : static_cast<std::uint32_t>(v);
}

} // namespace

std::uint32_t tile_side(float scale, std::uint32_t longest_px, std::uint32_t max_side) {
    std::uint32_t side = 1024;
    if (std::isfinite(scale) && scale > 0) {
        const float by_zoom = std::clamp(scale / 6 * 1024, 1024.0f, 4096.0f);
        const std::uint32_t by_page = std::min<std::uint32_t>((longest_px + 3) / 4, 4096);
        side = std::max(static_cast<std::uint32_t>(by_zoom), by_page);
    }
    side = std::min(side, max_side);
    return std::max<std::uint32_t>(side, 64);
}

PagePassResult run_page_pass(DocView& view, const Layout& layout, const PageList& pages,
                             const PagePassInput& in) {
    PagePassResult out;
    view.page_rects.clear();
    view.page_layout.clear();
    const float ppp = in.pixels_per_point > 0 ? in.pixels_per_point : 1;
    const Rect band = grown(in.visible, PREFETCH_BAND);
    const std::uint32_t limit = std::min(in.max_texture_side, WHOLE_PAGE_LIMIT);
    const std::uint32_t reduced = std::min(in.max_texture_side, REDUCED_SIDE);
    const Rect visible_screen{in.visible.min + in.origin, in.visible.max + in.origin};

    std::optional<std::size_t> pressed;
    std::optional<std::size_t> candidate;
    float best = -1;
    float current_shown = -1, current_height = 0;

    for (std::size_t p : layout.draw) {
        if (p >= layout.rects.size() || p >= pages.size()) continue;
        const Rect content = layout.rects[p];
        if (!meets(content, band)) continue;
        const Point tl{snap_pos(content.min.x + in.origin.x, ppp),
                       snap_pos(content.min.y + in.origin.y, ppp)};
        const Rect rect = Rect::from_min_size(tl, content.width(), content.height());
        if (!pressed && in.pressed_at && rect.contains(*in.pressed_at)) pressed = p;
        const bool visible = meets(content, in.visible);
        const float w = std::max(pages[p].width, 1.0f), h = std::max(pages[p].height, 1.0f);
        if (visible) {
            out.visible.push_back(p);
            view.page_rects.emplace_back(p, rect);
            view.page_layout.push_back({p, rect, w, h, view.rotation});
        }
        const float shown = std::max(0.0f, std::min(content.max.y, in.visible.max.y) -
                                               std::max(content.min.y, in.visible.min.y));
        if (visible && shown > best + 0.5f) {
            best = shown;
            candidate = p;
        }
        if (p == view.page) {
            current_shown = visible ? shown : -1;
            current_height = content.height();
        }

        PagePaint paint;
        paint.page = p;
        paint.rect = rect;
        paint.visible = visible;
        paint.xform = PageXform::make(rect, w, h, view.rotation);
        if (const auto err = view.errors.find(p); err != view.errors.end()) {
            paint.error = err->second;
            out.paints.push_back(std::move(paint));
            continue;
        }

        // Whole-page raster.
        const float longest = std::max(w, h);
        const float longest_px = longest * in.scale;
        float req_scale = in.scale;
        std::uint64_t req_key = in.key;
        const bool within = longest_px <= static_cast<float>(limit);
        const auto held = view.pages.find(p);
        if (!within) {
            req_scale = static_cast<float>(reduced) / longest;
            req_key = scale_key(req_scale);
            if (held != view.pages.end() && held->second.key != KEY_OUT_OF_DATE &&
                static_cast<double>(held->second.key) / 65536.0 >= req_scale) {
                req_key = held->second.key;
                req_scale = static_cast<float>(static_cast<double>(held->second.key) / 65536.0);
            }
        }
        out.wishes.push_back({p, req_scale, req_key, std::nullopt});
        if (held != view.pages.end() && held->second.texture) {
            const Texture& t = *held->second.texture;
            if (held->second.key == req_key && within) {
                float tw = static_cast<float>(t.width()) / ppp,
                      th = static_cast<float>(t.height()) / ppp;
                if (view.rotation == 90 || view.rotation == 270) std::swap(tw, th);
                const Rect native = Rect::from_min_size(rect.min, tw, th);
                const PageXform x = PageXform::make(native, w, h, view.rotation);
                paint.raster = TexturePaint{held->second.texture, x.image_quad(0, 0, 1, 1)};
            } else {
                paint.raster =
                    TexturePaint{held->second.texture, paint.xform.image_quad(0, 0, 1, 1)};
            }
        } else {
            const auto [it, inserted] = view.rendering_since.emplace(p, in.now);
            paint.placeholder = in.now - it->second > STILL_RENDERING_AFTER
                                    ? "Still rendering \u2014 this page is unusually complex\u2026"
                                    : "Rendering\u2026";
        }

        // Tiles of large visible pages.
        if (!within && visible) {
            const std::uint32_t pw = pixels(w, in.scale), ph = pixels(h, in.scale);
            const std::uint32_t side = tile_side(in.scale, std::max(pw, ph), in.max_texture_side);
            // The visible part in unrotated page fractions.
            const Point a =
                unturn({(visible_screen.min.x - rect.min.x) / std::max(rect.width(), 0.001f),
                        (visible_screen.min.y - rect.min.y) / std::max(rect.height(), 0.001f)},
                       view.rotation);
            const Point b =
                unturn({(visible_screen.max.x - rect.min.x) / std::max(rect.width(), 0.001f),
                        (visible_screen.max.y - rect.min.y) / std::max(rect.height(), 0.001f)},
                       view.rotation);
            const float u0 = std::clamp(std::min(a.x, b.x), 0.0f, 1.0f),
                        u1 = std::clamp(std::max(a.x, b.x), 0.0f, 1.0f);
            const float v0 = std::clamp(std::min(a.y, b.y), 0.0f, 1.0f),
                        v1 = std::clamp(std::max(a.y, b.y), 0.0f, 1.0f);
            const auto c0 = static_cast<std::uint32_t>(std::floor(u0 * static_cast<float>(pw)));
            const auto r0 = static_cast<std::uint32_t>(std::floor(v0 * static_cast<float>(ph)));
            const auto c1 =
                std::min(pw, static_cast<std::uint32_t>(std::ceil(u1 * static_cast<float>(pw))));
            const auto r1 =
                std::min(ph, static_cast<std::uint32_t>(std::ceil(v1 * static_cast<float>(ph))));

            // Tiles of other scales first, the nearest scale last (on top).
            std::vector<std::pair<double, TexturePaint>> fallback;
            for (const auto& [k, tex] : view.tiles) {
                if (std::get<0>(k) != p || std::get<1>(k) == in.key || !tex) continue;
                const float tz = static_cast<float>(static_cast<double>(std::get<1>(k)) / 65536.0);
                const float tpw = static_cast<float>(pixels(w, tz)),
                            tph = static_cast<float>(pixels(h, tz));
                const float x0 = static_cast<float>(std::get<2>(k)) / tpw,
                            y0 = static_cast<float>(std::get<3>(k)) / tph;
                const float x1 = std::min(
                    1.0f,
                    (static_cast<float>(std::get<2>(k)) + static_cast<float>(tex->width())) / tpw);
                const float y1 = std::min(
                    1.0f,
                    (static_cast<float>(std::get<3>(k)) + static_cast<float>(tex->height())) / tph);
                fallback.emplace_back(std::fabs(std::log(static_cast<double>(tz) / in.scale)),
                                      TexturePaint{tex, paint.xform.image_quad(x0, y0, x1, y1)});
            }
            std::stable_sort(fallback.begin(), fallback.end(),
                             [](const auto& l, const auto& r) { return l.first > r.first; });
            for (auto& f : fallback) paint.tiles.push_back(std::move(f.second));

            if (c1 > c0 && r1 > r0) {
                struct Cell {
                    std::uint32_t col, row;
                    float dist;
                };
                std::vector<Cell> cells;
                const float cx = (static_cast<float>(c0) + static_cast<float>(c1)) / 2;
                const float cy = (static_cast<float>(r0) + static_cast<float>(r1)) / 2;
                for (std::uint32_t row = r0 / side; row <= (r1 - 1) / side; ++row)
                    for (std::uint32_t col = c0 / side; col <= (c1 - 1) / side; ++col) {
                        const float tx =
                            (static_cast<float>(col) + 0.5f) * static_cast<float>(side);
                        const float ty =
                            (static_cast<float>(row) + 0.5f) * static_cast<float>(side);
                        cells.push_back({col, row, std::fabs(tx - cx) + std::fabs(ty - cy)});
                    }
                std::stable_sort(cells.begin(), cells.end(),
                                 [](const Cell& l, const Cell& r) { return l.dist < r.dist; });
                for (const Cell& c : cells) {
                    const std::uint32_t x = c.col * side, y = c.row * side;
                    if (x >= pw || y >= ph) continue;
                    const std::uint32_t tw = std::min(side, pw - x), th = std::min(side, ph - y);
                    const render::Tile tile{x, y, tw, th};
                    out.wishes.push_back({p, in.scale, in.key, tile});
                    if (const auto t = view.tiles.find({p, in.key, x, y});
                        t != view.tiles.end() && t->second) {
                        const float fw = static_cast<float>(pw), fh = static_cast<float>(ph);
                        paint.tiles.push_back(
                            {t->second, paint.xform.image_quad(static_cast<float>(x) / fw,
                                                               static_cast<float>(y) / fh,
                                                               static_cast<float>(x + tw) / fw,
                                                               static_cast<float>(y + th) / fh)});
                    }
                }
            }
        }
        out.paints.push_back(std::move(paint));
    }

    // The current page moves only when another page shows clearly more and
    // the current one is not (nearly) wholly shown.
    if (candidate && *candidate != view.page) {
        const bool keep = best <= current_shown + 0.5f ||
                          (current_shown >= 0 && current_shown >= current_height - 0.5f);
        std::size_t chosen = keep ? view.page : *candidate;
        if (view.continuous && pressed) chosen = *pressed;
        view.page = chosen;
    } else if (view.continuous && pressed) {
        view.page = *pressed;
    }
    return out;
}

} // namespace quillery::canvas
