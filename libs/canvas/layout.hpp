// The layout of a tab's pages in the document area: page rectangles in
// content coordinates, the content size, the pages to draw, the scroll
// offsets that the view's requests resolve to, the fit zoom and the render
// scale. Recomputed every frame from the page list; linear in the page count.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "canvas/doc_view.hpp"

namespace quillery::canvas {

// Points of the layout.
inline constexpr float PAGE_GAP = 14;
inline constexpr float SIDE_MARGIN = 70;
inline constexpr float TOP_MARGIN = 28;
// One page point in screen points at zoom 1 (96/72).
inline constexpr float SCREEN_PER_POINT = 1.3333334f;

struct Layout {
    std::vector<Rect> rects; // one per page, content coordinates
    float content_width = 0;
    float content_height = 0;
    float content_top = 0;           // non-zero only in page-by-page display
    std::vector<std::size_t> draw;   // pages to draw, layout order
    std::vector<std::size_t> spread; // the current spread
    float gap = 0;
};

// Page sizes as displayed after the view rotation (width, height), points.
std::vector<std::pair<float, float>> rotated_sizes(const PageList& pages, int view_rotation);

Layout lay_out_pages(const DocView& view, const std::vector<std::pair<float, float>>& sizes,
                     float canvas_width, float pixels_per_point);

// The current spread of page-by-page or two-page display.
std::vector<std::size_t> current_spread(const DocView& view, std::size_t page_count);

// The zoom a fit mode asks for in a canvas of this size (unchanged for None),
// clamped.
float fit_zoom(const DocView& view, const std::vector<std::pair<float, float>>& sizes,
               float canvas_width, float canvas_height);

// Last frame's on-screen page positions (page, top, bottom), screen points.
struct PagePosition {
    std::size_t page = 0;
    float top = 0, bottom = 0;
};
// Applies a new fit zoom; when the view has drawn and nothing else is
// pending, leaves a zoom anchor that keeps the reading position.
void apply_fit_zoom(DocView& view, float new_zoom, const std::vector<PagePosition>& positions,
                    const Rect& canvas);

// Scroll offsets for this frame, per axis optional. Consumes the view's
// zoom anchor and scroll-to-page request.
struct ScrollTarget {
    std::optional<float> x, y;
};
ScrollTarget resolve_scroll(DocView& view, const Layout& layout, Point remembered,
                            Point viewport_size, bool first_frame);
// The dest_target request (a page point at an anchor of the area).
void resolve_dest_target(DocView& view, const Layout& layout, Point viewport_size,
                         ScrollTarget& target);

// Device pixels per page point (its key: scale_key).
float render_scale(float pixels_per_point, float zoom);

} // namespace quillery::canvas
