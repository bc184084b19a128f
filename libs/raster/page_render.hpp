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
#include "raster/color_replacement.hpp"
#include "raster/context.hpp"
#include "raster/device.hpp"
#include "raster/glyph_stamps.hpp"
#include "raster/renderer.hpp"
#include "raster/settings.hpp"

namespace quillery::raster {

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
// RGBA, rows from the top). A buffer of any other length is left untouched.
void render_into(const graphics::PageView& page, RenderCache& cache,
                 const InterpreterSettings& settings, const PageRasterSettings& raster,
                 std::span<std::uint8_t> buffer);

// Where the callers of the annotation pass differ.
struct AnnotationPassOptions {
    // Stop before the next annotation once the settings' cancel flag is set.
    // A page raster is finished after a cancel (off); an export that throws a
    // cancelled page away need not draw the rest (on).
    bool stop_when_cancelled = false;
};

// Draws the page's annotations from their normal appearances (a highlight
// without one from its quadrilaterals) through `context` into `device`:
// selection by flags, subtype and `hide_comments`, placement onto Rect,
// NoZoom at `view_zoom` and NoRotate against the page's rotation. The caller
// decides whether to run it (`render_annotations`) and sets any switch of its
// device for the pass around the call.
void annotation_pass(const graphics::PageView& page, const InterpreterSettings& settings,
                     Context& context, Device& device, AnnotationPassOptions options = {});

// NoZoom and NoRotate apply to every annotation except links and widgets.
bool no_rotate_applies(const cos::Dict& annotation);
// The 28 annotation subtypes of the PDF standard.
bool is_standard_annotation_type(std::string_view subtype);

} // namespace quillery::raster
