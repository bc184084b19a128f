// The named icon set: SVG sources recoloured and re-stroked once, handed out
// under a stable URI, and rasterised with librsvg into an atlas at the pixel
// sizes the interface asks for.
#pragma once

#include "widgets/icon_table.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillery::widgets {

class SvgIconSet {
  public:
    struct Options {
        std::string color;                       // replaces every "currentColor"
        std::optional<std::string> stroke_width; // replaces stroke-width="2"
    };
    struct Source {
        std::string uri;
        std::shared_ptr<const std::string> bytes; // never null; empty when unknown
    };

    SvgIconSet(std::span<const IconSource> table, const Options& options, std::string uri_prefix,
               std::string fallback);

    // The URI of the requested name, with the bytes of that name, else of the
    // fallback, else empty.
    Source source(std::string_view name) const;
    bool contains(std::string_view name) const { return map_.contains(std::string(name)); }
    std::size_t size() const { return map_.size(); }
    const std::string& fallback() const { return fallback_; }

  private:
    std::unordered_map<std::string, std::shared_ptr<const std::string>> map_;
    std::string prefix_;
    std::string fallback_;
    std::shared_ptr<const std::string> empty_;
};

// The application's set: white, stroke 1.75, "bytes://icons/", fallback
// "square". Built once per process, on first use, from any thread.
const SvgIconSet& white_icons();

// Whether the icon points a direction and is mirrored in a right-to-left
// interface.
bool mirrored_in_rtl(std::string_view name);

// The icon of a tool or command id, or `fallback` for any other id.
std::string_view tool_name(std::string_view id, std::string_view fallback);
// The whole (id, icon) table, sorted by id.
std::span<const std::pair<std::string_view, std::string_view>> tool_icon_table();

// One rasterised icon in the atlas: its page, pixel box and texture
// coordinates.
struct AtlasEntry {
    std::size_t page = 0;
    int x = 0, y = 0, w = 0, h = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// White icons with straight alpha in square RGBA pages, rasterised on demand
// per (name, pixel size) and kept. A page's `generation` changes whenever its
// pixels change, so the drawing back end knows to upload it again.
class IconAtlas {
  public:
    static constexpr int page_side = 1024;
    static constexpr int max_px = 256; // larger requests are drawn at this size

    struct Page {
        std::vector<std::uint8_t> pixels; // RGBA, page_side × page_side
        std::uint64_t generation = 0;
        void* texture = nullptr;          // the back end's texture of this page
    };

    explicit IconAtlas(const SvgIconSet& set) : set_(set) {}

    // The entry of the icon at `px` pixels square (after the fallback rule);
    // none when the source cannot be rasterised.
    std::optional<AtlasEntry> get(std::string_view name, int px);
    // Another SVG image (not of the set) kept in the same pages under `key`.
    std::optional<AtlasEntry> get_image(std::string_view key, std::string_view svg, int px);

    // Called when a page is made, so the drawing back end can name its
    // texture before any icon of the page is drawn; without it a page's
    // address stands for its texture (the off-screen rasteriser).
    std::function<void*()> new_texture;

    std::vector<Page>& pages() { return pages_; }
    const std::vector<Page>& pages() const { return pages_; }
    std::size_t entries() const { return cache_.size(); }
    std::size_t bytes() const { return pages_.size() * std::size_t(page_side) * page_side * 4; }

  private:
    std::optional<AtlasEntry> place(std::pair<std::string, int> key, std::string_view svg);

    const SvgIconSet& set_;
    std::map<std::pair<std::string, int>, std::optional<AtlasEntry>> cache_;
    std::vector<Page> pages_;
    int shelf_x_ = 0, shelf_y_ = 0, shelf_h_ = 0;
};

// Rasterises an SVG source into a px × px straight-alpha RGBA image (white
// sources stay white); empty on failure.
std::vector<std::uint8_t> rasterise_svg(std::string_view svg, int px);

} // namespace quillery::widgets
