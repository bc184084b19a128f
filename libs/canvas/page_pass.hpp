// The page pass of the document area, without the toolkit: from the layout and
// the visible rectangle it decides which pages are on screen, which page is
// current, what each page shows (raster, tiles, placeholder or error card)
// and which rasters to ask for. The document area paints the result and
// routes pointer input; keeping the decisions here lets them be tested as
// tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "canvas/doc_view.hpp"
#include "canvas/layout.hpp"
#include "canvas/xform.hpp"

namespace quillery::canvas {

// Pages within this many points of the visible rectangle are painted and get
// a whole-page request.
inline constexpr float PREFETCH_BAND = 400;
// Whole-page rasters are at most this many pixels a side; larger pages are
// shown lowered (at most REDUCED_SIDE) with tiles on top.
inline constexpr std::uint32_t WHOLE_PAGE_LIMIT = 4096;
inline constexpr std::uint32_t REDUCED_SIDE = 2048;
inline constexpr double STILL_RENDERING_AFTER = 6.0;

struct PagePassInput {
    Rect visible; // content coordinates
    Point origin; // screen position of the content's top-left corner
    float pixels_per_point = 1;
    float scale = 1;       // render scale: device pixels per page point
    std::uint64_t key = 0; // its key
    std::uint32_t max_texture_side = 16384;
    double now = 0;
    // The pointer position while the area owns it and a press arrived.
    std::optional<Point> pressed_at;
};

struct TexturePaint {
    SharedTexture texture;
    Quad quad;
};

struct PagePaint {
    std::size_t page = 0;
    Rect rect; // screen
    PageXform xform;
    bool visible = false;
    std::optional<std::string> error;       // show the error card
    std::optional<TexturePaint> raster;     // whole-page texture
    std::vector<TexturePaint> tiles;        // fallback tiles first, then current ones
    std::optional<std::string> placeholder; // English text, translated by the painter
};

struct PagePassResult {
    std::vector<RequestEntry> wishes;
    std::vector<std::size_t> visible;
    std::vector<PagePaint> paints;
};

// Runs the pass over the layout's pages to draw; updates the view's
// page_rects, page_layout, rendering_since and current page.
PagePassResult run_page_pass(DocView& view, const Layout& layout, const PageList& pages,
                             const PagePassInput& in);

// The tile side for a page at a scale.
std::uint32_t tile_side(float scale, std::uint32_t longest_px, std::uint32_t max_texture_side);

} // namespace quillery::canvas
