// Zoom and display changes of a tab. A zoom change never scrolls: it leaves a
// zoom anchor that the document area applies in its next pass, keeping the
// same page point under the same screen point.
#include <algorithm>
#include <cmath>

#include "canvas/doc_view.hpp"

namespace quillery::canvas {

namespace {

// The laid-out page nearest to a point (the earlier one on a tie).
const std::pair<std::size_t, Rect>* nearest_page(const DocView& v, Point p) {
    const long i = nearest_index(v.page_rects, p, [](const auto& e) { return e.second; });
    return i < 0 ? nullptr : &v.page_rects[static_cast<std::size_t>(i)];
}

Point fraction_in(const Rect& r, Point p) {
    return {(p.x - r.min.x) / r.width(), (p.y - r.min.y) / r.height()};
}

} // namespace

void DocView::zoom_at(float new_zoom, Point anchor) {
    if (!std::isfinite(new_zoom) || !anchor.finite()) return;
    const float z = clamp_zoom(new_zoom);
    if (z == zoom && fit == Fit::None) return;
    if (const auto* near = nearest_page(*this, anchor)) {
        zoom = z;
        fit = Fit::None;
        zoom_anchor =
            ZoomAnchor{near->first, fraction_in(near->second, anchor), anchor - view_rect.min};
        return;
    }
    zoom = z;
    fit = Fit::None;
    scroll_to = std::pair{page, 0.0f};
}

void DocView::set_zoom(float new_zoom) {
    zoom_at(new_zoom, view_rect.is_empty() ? Point{0, 0} : view_rect.center());
}

void DocView::zoom_step(bool zoom_in) {
    if (const auto next = next_zoom_step(zoom, zoom_in)) set_zoom(*next);
}

void DocView::zoom_to_rect(const Rect& r) {
    const Point c = r.center();
    const auto it = std::find_if(page_rects.begin(), page_rects.end(),
                                 [&](const auto& e) { return e.second.contains(c); });
    if (it == page_rects.end()) return;
    fit = Fit::None;
    const Point f = fraction_in(it->second, c);
    zoom_anchor = ZoomAnchor{it->first,
                             {std::clamp(f.x, 0.0f, 1.0f), std::clamp(f.y, 0.0f, 1.0f)},
                             view_rect.center() - view_rect.min};
    const float wr = view_rect.width() / std::max(r.width(), 1.0f);
    float hr = view_rect.height() / std::max(r.height(), 1.0f);
    if (std::isnan(hr)) hr = wr;
    zoom = clamp_zoom(std::min(wr, hr) * zoom);
}

void DocView::set_display(PageLayout new_layout, bool new_continuous) {
    auto keep_page = [&] {
        scroll_to = std::pair{page, 0.0f};
        reset_wheel();
    };
    if (new_layout != layout) {
        layout = new_layout;
        keep_page();
    }
    if (new_continuous != continuous) {
        continuous = new_continuous;
        all_selected = false;
        keep_page();
    }
}

void DocView::set_page_gaps(bool gaps) {
    if (gaps != page_gaps && !organize && !view_rect.is_empty() && !page_rects.empty()) {
        const Point c = view_rect.center();
        if (const auto* near = nearest_page(*this, c))
            zoom_anchor = ZoomAnchor{near->first, fraction_in(near->second, c), c - view_rect.min};
    }
    page_gaps = gaps;
}

} // namespace quillery::canvas
