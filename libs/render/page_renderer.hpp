// The page renderer: the front of the page rasteriser for the rest of the
// system. A PageRenderer opens a document's bytes once and answers single
// requests for a page or tile raster (or a page's text) with a RenderedPage;
// render_page is the render step it shares with the render pool's workers.
//
//   PageRenderer renderer(bytes, config);
//   RenderedPage page = renderer.render({.page = 0, .scale = 2});
//   if (page.error) show(*page.error); else draw(page.pixels, page.width, page.height);
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "cos/document.hpp"
#include "interpreter/settings.hpp"
#include "model/page_tree.hpp"
#include "raster/page_render.hpp"
#include "render/render_config.hpp"
#include "text/records.hpp"
#include "text/text_device.hpp"

namespace quillery::render {

using Clock = std::chrono::steady_clock;

// A rectangle of a page raster, in pixels of the full page raster.
struct Tile {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Tile&) const = default;
};

// The tag bit that asks for the page's own colours (no reading colours, view
// zoom 1). The other bits are the caller's.
inline constexpr std::uint64_t TAG_OWN_COLORS = std::uint64_t{1} << 60;

struct RenderRequest {
    std::optional<float> view_zoom; // absent, non-positive or not finite: 1
    std::uint64_t page = 0;         // from 0
    std::uint64_t tag = 0;
    std::optional<Tile> tile;
    float scale = 1; // pixels per point
    bool text = false;
    bool small_image_flag = false;
};

enum class RenderWarning : std::uint8_t {
    ContentTruncated, // the decoded-content budget ran out
    ColourFallback,   // a colour space resolved to nothing; gray was used
};

// A page's extracted text and what extraction leaves out.
using TextGlyph = text::TextGlyph;
using PageText = text::PageText;
using TextFilter = text::TextExclusions;

using Pixels = std::vector<std::uint8_t>;

struct RenderedPage {
    Pixels pixels; // width × height × 4, premultiplied RGBA, rows from the top
    std::vector<RenderWarning> warnings; // each at most once, first reported first
    std::optional<std::string> error;    // present when the request failed
    RenderRequest request;
    std::shared_ptr<const PageText> text;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t elapsed_ms = 0;
};

// A document opened for rendering: the object store and its pages. Shared
// read-only by the threads that render it.
struct OpenedDocument {
    cos::Document doc;
    std::vector<model::Page> pages;
};
using SharedDocument = std::shared_ptr<const OpenedDocument>;

// Opens bytes with the password (none: the empty password).
std::expected<SharedDocument, OpenError> open_document(base::SharedBuffer bytes,
                                                       const std::string* password);
// The same, keeping no detail of a failure (null).
SharedDocument parse(base::SharedBuffer bytes, const std::string* password);

// ---- The render step ----

struct RenderOutput {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Pixels pixels;
    std::shared_ptr<const PageText> text;
};
struct RenderFailure {
    std::string message;
    bool crashed = false;
};
using RenderOutcome = std::expected<RenderOutput, RenderFailure>;

// Renders or extracts one request. `settings` are the caller's, with its
// warning recording in place.
RenderOutcome render_page(const OpenedDocument& document, raster::RenderCache& cache,
                          const interpreter::InterpreterSettings& settings,
                          const RenderConfig& config, const RenderRequest& request);

// ---- The size rules (pure; render_page applies them) ----

// Whole-page rasters are at most this many pixels a side ...
inline constexpr std::uint32_t MAX_PAGE_SIDE = 8192;
// ... tiles at most this many ...
inline constexpr std::uint32_t MAX_TILE_SIDE = 4096;
// ... and no raster has more pixels than this (256 MB of RGBA).
inline constexpr std::uint64_t MAX_RASTER_PIXELS = 64'000'000;
// Tile scales are held to this range of pixels per point.
inline constexpr float MIN_TILE_SCALE = 0.01f;
inline constexpr float MAX_TILE_SCALE = 400.0f;

struct PageSize {
    float width = 0;
    float height = 0;
};
// The page's size in points as displayed: crop box cut by media box, A4 when
// degenerate, user unit applied, turned for quarter rotations.
PageSize page_size_points(const graphics::Rect& media, const graphics::Rect& crop, double user_unit,
                          int quarter_turns);

// The raster of one request: size, scale, offset, colours.
struct RasterPlan {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float scale = 1;
    std::array<float, 2> origin{0, 0};
    std::array<float, 4> background{1, 1, 1, 1};
    std::optional<raster::ColorReplacement> replacement;
};
// The plan for a raster request on a page of `size`, or the message of a
// request that cannot be rendered.
std::expected<RasterPlan, std::string> plan_raster(PageSize size, const RenderConfig& config,
                                                   const RenderRequest& request);

// A 32-bit float in the shortest positional form that reads back the same
// ("20", "0.5555556", "NaN", "-inf").
std::string format_float(float value);

// ---- Warnings and results ----

struct WarningList {
    std::mutex mutex;
    std::vector<RenderWarning> warnings;
};
using SharedWarningList = std::shared_ptr<WarningList>;

// A copy of the settings whose warning sink records into `list` (each kind
// once; image decode failures are not recorded). The old sink is replaced.
interpreter::InterpreterSettings warning_settings(const interpreter::InterpreterSettings& settings,
                                                  const SharedWarningList& list);
// Empties the list and returns what it held.
std::vector<RenderWarning> take_warnings(const SharedWarningList& list);

// The result record of a request handled since `started`.
RenderedPage finish(const RenderRequest& request, Clock::time_point started, RenderOutcome outcome,
                    std::vector<RenderWarning> warnings);
// The same with the present time given.
RenderedPage finish_at(const RenderRequest& request, Clock::time_point started,
                       Clock::time_point now, RenderOutcome outcome,
                       std::vector<RenderWarning> warnings);

// The text of a contained failure: a thrown text or exception's message,
// else "unknown panic".
std::string panic_message(const std::exception_ptr& failure);

// "page {n} ..." messages number pages from 1.
std::uint64_t page_number(std::uint64_t index);

// ---- The one-shot renderer ----

class PageRenderer {
public:
    // Opens the bytes at once; a document that fails to open is remembered
    // and every later call reports it.
    PageRenderer(base::SharedBuffer bytes, RenderConfig config);

    // One request. Failures, including a failure inside the rasteriser, are
    // in the result's `error`.
    RenderedPage render(const RenderRequest& request);
    // The text of one page with exclusions.
    std::expected<PageText, std::string> filtered_text(std::uint64_t page, TextFilter filter);

    const RenderConfig& config() const { return config_; }
    bool opened() const { return document_ != nullptr; }

private:
    base::SharedBuffer bytes_;
    SharedDocument document_;
    RenderConfig config_;
    interpreter::InterpreterSettings settings_;
};

// Messages shared with the render pool.
inline constexpr std::string_view NOT_PARSED = "the document could not be parsed";

} // namespace quillery::render
