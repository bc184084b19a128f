// The page render entry: one page into a caller's premultiplied RGBA buffer.
// It sets up the page transform, a graphics-state context and a Renderer,
// paints the background, clips to the page box, interprets the page's
// content window by window, draws the page's annotations from their
// appearance streams (a highlight without one from its quadrilaterals), and
// rasterises.
//
//   RenderCache cache;                                  // per document and thread
//   PageRasterSettings raster{.scale_x = 2, .scale_y = 2};
//   auto [w, h] = render_size(page, raster);
//   std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
//   render_into(page, cache, settings, raster, rgba);
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "cos/object.hpp"
#include "graphics/page.hpp"
#include "interpreter/annotations.hpp"
#include "interpreter/context.hpp"
#include "interpreter/device.hpp"
#include "interpreter/settings.hpp"
#include "raster/color_replacement.hpp"
#include "raster/error.hpp"
#include "raster/glyph_stamps.hpp"
#include "raster/renderer.hpp"

namespace quillery::raster {

using interpreter::InterpreterCache;
using interpreter::InterpreterSettings;

// What renders of one document on one thread keep between them.
struct RenderCache {
    // Glyph outlines by glyph key; never evicted.
    SharedGlyphOutlines glyph_outlines = std::make_shared<GlyphOutlineMap>();
    // Coverage stamps of small glyphs (byte-capped).
    std::shared_ptr<GlyphStampCache> glyph_stamps = std::make_shared<GlyphStampCache>();
    // Objects, fonts and decoded images of the document.
    InterpreterCache interpreter = InterpreterCache::make();

    static RenderCache make() { return {}; }
};

struct PageRasterSettings {
    // Raster size in pixels; absent: from the page and the scale.
    std::optional<std::uint16_t> width;
    std::optional<std::uint16_t> height;
    // Reading-colour replacement.
    std::optional<ColorReplacement> replacement;
    // Pixels per page unit.
    float scale_x = 1;
    float scale_y = 1;
    // RGBA (0 to 1) painted over the whole raster before the page.
    std::array<float, 4> background{1, 1, 1, 1};
    // The top-left pixel of a tile within the full page raster.
    std::array<float, 2> origin{0, 0};
};

// Pages whose box is at most this wide or high (page units) are drawn A4.
inline constexpr float degenerate_page_side = 0.000244140625f;
inline constexpr float a4_width = 595.2756f;
inline constexpr float a4_height = 841.8898f;

// The raster size render_into uses for the same inputs.
std::pair<std::uint16_t, std::uint16_t> render_size(const graphics::PageView& page,
                                                    const PageRasterSettings& raster);

// Draws the page into `buffer` (width × height × 4 bytes, premultiplied
// RGBA, rows from the top). A buffer of any other length is left untouched
// and refused with an error.
RasterResult<void> render_into(const graphics::PageView& page, RenderCache& cache,
                 const InterpreterSettings& settings, const PageRasterSettings& raster,
                 std::span<std::uint8_t> buffer);

} // namespace quillery::raster
