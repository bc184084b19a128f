// After the page pass: the view's work for the render pool. Neighbour pages
// in page-by-page display, the order of urgency, the tile cache kept within
// its budget, requests made from the wishes, slow pages held back while the
// view moves, and page-text requests for find and selection.
#pragma once

#include <cstdint>
#include <vector>

#include "canvas/doc_view.hpp"

namespace quillery::canvas {

// The render key of page-text requests: a value no real scale produces.
inline constexpr std::uint64_t TEXT_REQUEST_KEY = std::uint64_t{1} << 62;
// Off-scale tiles kept per view.
inline constexpr std::size_t OFF_SCALE_TILE_COUNT = 64;
inline constexpr std::uint64_t OFF_SCALE_TILE_BYTES = std::uint64_t{128} << 20;
inline constexpr double SCROLL_SETTLE_SECONDS = 0.25;
inline constexpr double ZOOM_SETTLE_SECONDS = 0.35;

struct UpkeepInput {
    std::vector<RequestEntry> wishes; // from the page pass
    std::vector<std::size_t> handled; // pages the pass handled (visible), layout order
    std::vector<std::pair<float, float>> page_sizes; // displayed, points
    float scale = 1;
    std::uint64_t key = 0;
    std::uint32_t max_texture_side = 16384;
    double now = 0;
    Point scroll_offset;
    float content_height = 0;
    float viewport_height = 0;
    bool hand_tool = false;
};

struct UpkeepResult {
    // Ask for a new frame after this many seconds (the settle deadline), or 0.
    double repaint_after = 0;
};

// Settle deadlines and the last scroll offset live in the view.
UpkeepResult finish_requests(DocView& view, UpkeepInput in);
// A changed render scale starts the zoom-settle time; the result asks for a
// frame after that time (0: no change).
double note_render_scale(DocView& view, float scale, double now);

} // namespace quillery::canvas
