#include "canvas/layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillery::canvas {

namespace {

float snap(float v, float ppp) {
    const float px = std::ceil(v * ppp - 0.01f);
    if (!std::isfinite(px) || px < 1) return 1 / ppp;
    return px / ppp;
}

float clamp_offset(float v, float content, float viewport) {
    return std::clamp(v, 0.0f, std::max(0.0f, content - viewport));
}

} // namespace

std::vector<std::pair<float, float>> rotated_sizes(const PageList& pages, int view_rotation) {
    std::vector<std::pair<float, float>> out;
    out.reserve(pages.size());
    const bool sideways = normal_rotation(view_rotation) % 180 != 0;
    for (const PageInfo& p : pages)
        out.emplace_back(sideways ? p.height : p.width, sideways ? p.width : p.height);
    return out;
}

std::vector<std::size_t> current_spread(const DocView& view, std::size_t n) {
    if (n == 0) return {};
    const std::size_t c = std::min(view.page, n - 1);
    if (view.layout != PageLayout::TwoUp) return {c};
    std::size_t start = 0;
    if (view.cover) {
        if (c == 0) return {0};
        start = c % 2 == 1 ? c : c - 1;
    } else {
        start = c - c % 2;
    }
    if (start + 1 < n) return {start, start + 1};
    return {start};
}

Layout lay_out_pages(const DocView& view, const std::vector<std::pair<float, float>>& sizes,
                     float canvas_width, float ppp) {
    Layout out;
    const std::size_t n = sizes.size();
    if (!(ppp > 0) || !std::isfinite(ppp)) ppp = 1;
    out.gap = view.page_gaps ? PAGE_GAP : 0;
    const float k = view.zoom * SCREEN_PER_POINT;
    const bool two = view.layout == PageLayout::TwoUp;
    float reference = 0;
    if (view.continuous || two) {
        for (const auto& [w, h] : sizes) reference = std::max(reference, w);
    } else if (n > 0) {
        reference = sizes[std::min(view.page, n - 1)].first;
    }
    out.content_width =
        std::max((two ? 2.0f : 1.0f) * reference * k + 2 * SIDE_MARGIN, canvas_width);

    auto screen_size = [&](std::size_t i) {
        float w = sizes[i].first * k, h = sizes[i].second * k;
        if (!view.page_gaps) {
            w = snap(w, ppp);
            h = snap(h, ppp);
        }
        return std::pair{w, h};
    };
    out.rects.resize(n);
    if (!two) {
        float top = TOP_MARGIN;
        for (std::size_t i = 0; i < n; ++i) {
            const auto [w, h] = screen_size(i);
            const float left = std::max((out.content_width - w) / 2, SIDE_MARGIN);
            out.rects[i] = Rect::from_min_size({left, top}, w, h);
            top = out.rects[i].max.y + out.gap;
        }
    } else {
        float top = TOP_MARGIN;
        std::size_t i = 0;
        bool first_row = true;
        while (i < n) {
            const std::size_t count =
                (view.cover && first_row) ? 1 : std::min<std::size_t>(2, n - i);
            float row_w = 0, row_h = 0;
            for (std::size_t j = i; j < i + count; ++j) {
                const auto [w, h] = screen_size(j);
                row_w += w;
                row_h = std::max(row_h, h);
            }
            row_w += out.gap * static_cast<float>(count - 1);
            float left = (view.cover && first_row)
                             ? std::max(out.content_width / 2 + out.gap / 2, SIDE_MARGIN)
                             : std::max((out.content_width - row_w) / 2, SIDE_MARGIN);
            for (std::size_t j = i; j < i + count; ++j) {
                const auto [w, h] = screen_size(j);
                out.rects[j] = Rect::from_min_size({left, top + (row_h - h) / 2}, w, h);
                left += w + out.gap;
            }
            top += row_h + out.gap;
            i += count;
            first_row = false;
        }
    }
    out.spread = current_spread(view, n);
    if (view.continuous) {
        for (std::size_t i = 0; i < n; ++i) out.draw.push_back(i);
        float bottom = 0;
        for (const Rect& r : out.rects) bottom = std::max(bottom, r.max.y);
        out.content_height = bottom + TOP_MARGIN;
    } else {
        out.draw = out.spread;
        float top = std::numeric_limits<float>::infinity(), bottom = -top;
        for (std::size_t p : out.spread) {
            top = std::min(top, out.rects[p].min.y);
            bottom = std::max(bottom, out.rects[p].max.y);
        }
        if (out.spread.empty()) top = bottom = TOP_MARGIN;
        out.content_top = top - TOP_MARGIN;
        out.content_height = bottom - top + 2 * TOP_MARGIN;
    }
    return out;
}

float fit_zoom(const DocView& view, const std::vector<std::pair<float, float>>& sizes,
               float canvas_width, float canvas_height) {
    if (view.fit == Fit::None || sizes.empty()) return view.zoom;
    const float available = std::max(canvas_width - 2 * SIDE_MARGIN, 100.0f);
    const float n = view.layout == PageLayout::TwoUp ? 2.0f : 1.0f;
    const float g = view.page_gaps ? PAGE_GAP : 0;
    float W = 0, H = 0;
    for (const auto& [w, h] : sizes) {
        W = std::max(W, w);
        H = std::max(H, h);
    }
    W = std::max(W, 1.0f);
    H = std::max(H, 1.0f);
    const float by_width = (available - (n - 1) * g) / (W * SCREEN_PER_POINT * n);
    const float by_height = (canvas_height - 2 * TOP_MARGIN) / (H * SCREEN_PER_POINT);
    float z = view.zoom;
    switch (view.fit) {
    case Fit::Width: z = by_width; break;
    case Fit::Height: z = by_height; break;
    case Fit::Page: z = std::min(by_width, by_height); break;
    case Fit::None: break;
    }
    if (!std::isfinite(z)) return view.zoom;
    return clamp_zoom(z);
}

void apply_fit_zoom(DocView& view, float z, const std::vector<PagePosition>& positions,
                    const Rect& canvas) {
    const float old = view.zoom;
    view.zoom = clamp_zoom(z);
    if (!view.laid_out || view.zoom_anchor || view.scroll_to || view.dest_target ||
        !(std::fabs(view.zoom - old) > 0.0001f))
        return;
    const float top = canvas.min.y;
    const Point to_x{canvas.width() / 2, 0};
    for (const PagePosition& p : positions) {
        if (p.top <= top && p.bottom > top) {
            const float fy =
                std::clamp((top - p.top) / std::max(p.bottom - p.top, 0.001f), 0.0f, 1.0f);
            view.zoom_anchor = ZoomAnchor{p.page, {0.5f, fy}, {to_x.x, 0}};
            return;
        }
    }
    for (const PagePosition& p : positions) {
        if (p.top > top) {
            view.zoom_anchor = ZoomAnchor{p.page, {0.5f, 0}, {to_x.x, p.top - top}};
            return;
        }
    }
    if (!positions.empty()) {
        view.zoom_anchor = ZoomAnchor{positions.back().page, {0.5f, 1}, {to_x.x, 0}};
        return;
    }
    view.zoom_anchor = ZoomAnchor{view.page, {0.5f, 0}, {to_x.x, TOP_MARGIN}};
}

ScrollTarget resolve_scroll(DocView& view, const Layout& layout, Point remembered, Point viewport,
                            bool first_frame) {
    ScrollTarget t;
    if (first_frame) {
        t.x = 0;
        t.y = 0;
    }
    const std::size_t n = layout.rects.size();
    if (n == 0) {
        view.zoom_anchor.reset();
        view.scroll_to.reset();
        return t;
    }
    if (view.zoom_anchor) {
        const ZoomAnchor a = *view.zoom_anchor;
        view.zoom_anchor.reset();
        const Rect& r = layout.rects[std::min(a.page, n - 1)];
        const Point pt{r.min.x + a.at.x * r.width(),
                       r.min.y - layout.content_top + a.at.y * r.height()};
        t.x = clamp_offset(pt.x - a.to.x, layout.content_width, viewport.x);
        t.y = clamp_offset(pt.y - a.to.y, layout.content_height, viewport.y);
    } else if (view.scroll_to) {
        const auto [p, frac] = *view.scroll_to;
        view.scroll_to.reset();
        const Rect& r = layout.rects[std::min(p, n - 1)];
        t.y = clamp_offset(r.min.y - layout.content_top - layout.gap + frac * r.height(),
                           layout.content_height, viewport.y);
        const float L = r.min.x - SIDE_MARGIN, R = r.max.x + SIDE_MARGIN, V = viewport.x;
        const float X = remembered.x;
        float x = X;
        if (R - L <= V) {
            if (!(L >= X && R <= X + V)) x = (r.min.x + r.max.x) / 2 - V / 2;
        } else {
            x = std::clamp(X, L, R - V);
        }
        if (std::fabs(x - X) > 0.5f) t.x = clamp_offset(x, layout.content_width, V);
    }
    return t;
}

void resolve_dest_target(DocView& view, const Layout& layout, Point viewport, ScrollTarget& t) {
    if (!view.dest_target) return;
    const DestTarget d = *view.dest_target;
    view.dest_target.reset();
    if (layout.rects.empty()) return;
    const Rect& r = layout.rects[std::min(d.page, layout.rects.size() - 1)];
    if (d.x)
        t.x =
            clamp_offset(r.min.x + *d.x * r.width() - d.anchor.x, layout.content_width, viewport.x);
    if (d.y)
        t.y = clamp_offset(r.min.y - layout.content_top + *d.y * r.height() - d.anchor.y,
                           layout.content_height, viewport.y);
}

float render_scale(float ppp, float zoom) {
    return ppp * zoom * SCREEN_PER_POINT;
}

} // namespace quillery::canvas
