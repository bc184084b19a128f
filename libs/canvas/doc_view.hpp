// The state of one document tab of the page canvas: what the user sees of a
// document (page, zoom, layout, selections, find), the rasters and texts
// fetched for it, and the requests one part of the interface leaves for
// another (set by one, read and reset by the other, in the same or the next
// frame). A DocView never changes a document. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "canvas/geometry.hpp"
#include "canvas/page_text.hpp"
#include "canvas/pages.hpp"
#include "canvas/pointer.hpp"
#include "canvas/selection.hpp"
#include "canvas/textures.hpp"
#include "canvas/view_options.hpp"
#include "render/page_renderer.hpp"

namespace quillery::canvas {

// Put a point of a page (fractions, already turned by page and view
// rotation) at an offset from the document area's top-left corner.
struct DestTarget {
    std::optional<float> x;
    std::optional<float> y;
    std::size_t page = 0;
    Point anchor;
    bool operator==(const DestTarget&) const = default;
};

// After a zoom change: keep the page point at fractions `at` of the page's
// screen rectangle under the view point `to` (relative to the view's corner).
struct ZoomAnchor {
    std::size_t page = 0;
    Point at;
    Point to;
    bool operator==(const ZoomAnchor&) const = default;
};

// A parsed destination.
struct DestView {
    enum class Kind { XYZ, Fit, FitH, FitV, FitR, Other };
    Kind kind = Kind::Other;
    std::optional<float> left, top, zoom;
    std::optional<std::array<float, 4>> rect; // FitR, minimum corner first
};

struct Find {
    std::optional<std::size_t> current;
    std::string query;
    std::vector<std::pair<std::size_t, GlyphSpan>> matches; // by page, then start
    std::string searched;
    bool focus = false;
    bool case_sensitive = false;
    bool whole_words = false;
    bool match_diacritics = false;

    FindOptions options() const { return {case_sensitive, whole_words, match_diacritics}; }
};

struct ScrollBoost {
    double last_step = 0;
    std::uint32_t repeats = 0;
    std::int8_t direction = 0;
};

struct DisplaySnapshot {
    float zoom = 1;
    Fit fit = Fit::Width;
    PageLayout layout = PageLayout::Single;
    bool continuous = true;
    bool cover = false;
};

// A page laid out in the last frame.
struct LaidOutPage {
    std::size_t page = 0;
    Rect rect;
    float width = 1, height = 1; // page points, each at least 1
    std::uint16_t rotation = 0;
};

using TileKey = std::tuple<std::size_t, std::uint64_t, std::uint32_t, std::uint32_t>;

struct RasterMemory {
    std::size_t thumbnail_count = 0, thumbnail_bytes = 0;
    std::size_t page_count = 0, page_bytes = 0;
    std::size_t tile_count = 0, tile_bytes = 0;
    std::size_t thumbnail_demand = 0, pending_requests = 0;
    bool operator==(const RasterMemory&) const = default;
};

// Modifier keys of a thumbnail or grid click.
struct ClickModifiers {
    bool shift = false;
    bool command = false; // Ctrl here
};

// Budgets of one view's textures and of one `receive` call.
inline constexpr std::size_t PAGE_TEXTURE_BUDGET = std::size_t{128} << 20;
inline constexpr std::size_t THUMBNAIL_TEXTURE_BUDGET = std::size_t{24} << 20;
inline constexpr std::size_t TILE_TEXTURE_BUDGET = std::size_t{128} << 20;
inline constexpr std::size_t RECEIVE_MAX_RESULTS = 8;
inline constexpr std::size_t RECEIVE_MAX_BYTES = 16'777'215;
inline constexpr double RECEIVE_MAX_SECONDS = 0.004;
inline constexpr std::uint32_t SLOW_PAGE_MS = 500;
inline constexpr std::size_t MAX_THUMBNAIL_DEMAND = 256;
inline constexpr std::size_t MAX_HISTORY = 200;

bool same_request(const render::RenderRequest& a, const render::RenderRequest& b);

struct DocView {
    // ---- Document and pages ----
    DocId doc;
    std::size_t page_count = 0;
    std::vector<float> page_heights;
    bool disk_changed = false;
    bool close_request = false;

    // ---- Position, scrolling and history ----
    std::size_t page = 0;
    std::optional<std::pair<std::size_t, float>> scroll_to;
    std::optional<DestTarget> dest_target;
    std::optional<ZoomAnchor> zoom_anchor;
    float scroll_nudge = 0;
    std::optional<std::tuple<std::size_t, bool, bool>> page_edge;
    WheelPager wheel_pager;
    std::array<ScrollBoost, 2> scroll_boost{};
    AutoScroll autoscroll;
    Fling fling;
    double scroll_hold = 0;
    Rect view_rect = Rect::empty();
    std::pair<float, float> area_size{800, 600};
    bool laid_out = false;
    std::optional<std::tuple<std::array<float, 4>, std::size_t, double>> flash;
    std::vector<std::size_t> back;
    std::vector<std::size_t> forward;

    // ---- Display options ----
    float zoom = 1;
    Fit fit = Fit::Width;
    PageLayout layout = PageLayout::Single;
    bool continuous = true;
    bool page_gaps = true;
    bool cover = false;
    std::uint16_t rotation = 0;
    bool highlight_fields = true;
    float thumbnail_zoom = 1;
    bool hide_notices = false;
    std::optional<DisplaySnapshot> fullscreen_display;

    // ---- Organize grid ----
    bool organize = false;
    float grid_scale = 1;
    std::optional<float> grid_scale_request;
    std::optional<std::size_t> organize_focus;
    std::optional<std::pair<std::size_t, float>> organize_scroll;
    std::optional<std::vector<std::size_t>> dragged_pages;
    std::optional<std::vector<std::size_t>> thumbnail_drag;

    // ---- Page-number field ----
    std::string page_input = "1";
    bool page_input_changed = false;

    // ---- Selections ----
    AreaSelection area;
    std::set<std::size_t> selected_pages;
    std::optional<std::size_t> selection_anchor;
    std::optional<std::pair<Selection, std::size_t>> selection;
    std::optional<std::pair<Selection, std::size_t>> remembered_selection;
    bool all_selected = false;
    bool selection_dragging = false;
    double last_press_time = 0;
    std::optional<Point> last_press_pos;
    std::uint32_t click_count = 0;

    std::optional<Find> find;

    // ---- Rasters, textures and page texts ----
    std::vector<render::RenderRequest> page_requests;
    std::vector<render::RenderRequest> requested;
    bool queue_reset = false;
    std::vector<std::size_t> visible_pages;
    std::vector<std::pair<std::size_t, Rect>> page_rects;
    std::vector<LaidOutPage> page_layout;
    std::map<std::size_t, PageTex> pages;
    std::map<std::size_t, std::string> errors;
    std::map<std::size_t, double> rendering_since;
    std::map<std::size_t, PageTex> thumbnails;
    std::map<std::size_t, bool> thumbnail_demand;
    std::set<std::size_t> visible;
    std::set<std::size_t> stale_thumbnails;
    std::set<TileKey> stale_tiles;
    std::map<std::size_t, std::pair<std::uint32_t, SharedTexture>> print_previews;
    std::map<TileKey, SharedTexture> tiles;
    std::map<std::size_t, SharedPageText> texts;
    std::set<std::size_t> text_failed;
    bool text_search_active = false;
    std::map<std::size_t, std::pair<std::uint32_t, SharedTexture>> grid_images;
    std::set<std::size_t> slow_pages;
    // The render key of the tiles the page pass last asked for, when any.
    std::optional<std::uint64_t> tile_key;
    // The document area's render scale, its settle deadlines and the scroll
    // offset of the last frame.
    float last_scale = 0;
    double zoom_settle = 0;
    double scroll_settle = 0;
    std::optional<Point> last_scroll;
    std::set<std::size_t> handled;

    // The file revision the view shows: name, revision number, and whether it
    // is an earlier revision (true) or a signed version (false).
    std::optional<std::tuple<std::string, std::size_t, bool>> revision_of;

    // ---- State and lifecycle ----
    static DocView make(DocId doc, const PageList& pages, const ViewDefaults& defaults);
    void document_changed(const PageList& pages);
    void page_changed(std::size_t page);
    void document_replaced(const PageList& pages);
    void invalidate_content();

    // ---- Navigation, history and page selection ----
    void go_to_page(std::size_t target);
    void step_page(bool forward_dir);
    bool view_history(bool forward_dir);
    bool go_to_typed(std::string_view text, const std::vector<std::string>& labels);
    std::string current_page_label(const std::optional<std::string>& label) const;
    void go_to_dest(std::size_t target, const DestView& dest, const PageList& pages);
    void click_page(std::size_t clicked, ClickModifiers modifiers, bool keep_current);
    void select_pages(const std::vector<std::size_t>& list);
    void open_organize();

    // ---- Zoom and display options ----
    void zoom_at(float new_zoom, Point anchor);
    void set_zoom(float new_zoom);
    void zoom_step(bool zoom_in);
    void zoom_to_rect(const Rect& r);
    void set_display(PageLayout new_layout, bool new_continuous);
    void set_page_gaps(bool gaps);

    // ---- Find ----
    void rerun_find();
    void find_step(bool forward_dir);
    void go_to_match(std::size_t index);
    void flash_match(std::size_t match_page);
    // A page's text arrived (with text) or failed (null).
    void refresh_find_page(std::size_t text_page, const PageText* text);

    // ---- Text selection ----
    bool select_all();
    void clear_selection();
    std::optional<std::string> selected_text() const;
    std::vector<std::pair<std::string, std::uint32_t>> ai_selection() const;
    std::optional<std::pair<std::size_t, std::vector<std::array<double, 8>>>>
    selection_quads(const PageList& pages) const;
    std::vector<std::size_t> pages_without_text(std::size_t start, std::size_t end) const;

    // ---- Rasters and textures ----
    using NextResult = std::function<std::optional<render::RenderedPage>()>;
    // Takes finished results and turns accepted ones into textures and texts.
    void receive(TextureHost& host, const NextResult& next, bool inline_pool);
    std::optional<SharedTexture> page_raster(std::size_t p) const;
    bool page_out_of_date(std::size_t p) const;
    void need_thumbnail(std::size_t p, bool on_screen);
    RasterMemory raster_memory() const;
    std::vector<std::pair<std::size_t, std::string>> page_errors() const;
    // Pages of `pages` (textures) and of `texts` not in `wanted` (every text
    // page when `wanted` is empty).
    std::vector<std::size_t> unwanted_page_textures(const std::set<std::size_t>& wanted) const;
    std::vector<std::size_t> unwanted_texts(const std::set<std::size_t>& wanted) const;

private:
    void jump(std::size_t target);
    // Files one wanted result; the bytes of the texture made (0 when none).
    std::size_t take_result(TextureHost& host, render::RenderedPage result);
    void reset_wheel();
    std::size_t last_page() const { return page_count == 0 ? 0 : page_count - 1; }
};

// ---- Raster request order and settling filter ----

// A request as the page pass produces it.
struct RequestEntry {
    std::size_t page = 0;
    float zoom = 1;
    std::uint64_t key = 0;
    std::optional<render::Tile> tile;
};

// Most urgent first: visible pages, then nearness to the current page, then
// a page's whole raster before its tiles; stable otherwise.
void order_requests(std::vector<RequestEntry>& entries, const std::vector<std::size_t>& visible,
                    std::size_t current);
// While zoom or scroll settles: whether a request stays (false: the slow page
// already shows something and can wait).
bool keep_while_settling(const render::RenderRequest& request, const DocView& view,
                         std::uint64_t current_key);

// The identity of the page-number field of the tab showing `doc`, never zero.
std::uint64_t page_input_id(DocId doc);

} // namespace quillery::canvas
