// Coverage stamps of small glyphs: the 8-bit coverage of a glyph outline at
// one size, orientation and subpixel position, drawn once and then stamped
// wherever the glyph comes back. Filling glyph outlines through the
// rasteriser one by one dominates text-heavy pages; a stamp costs one
// masked blit.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "graphics/path.hpp"

namespace quillery::raster {

// Glyphs larger than this many device pixels a side are filled as paths.
inline constexpr std::uint32_t max_stamp_side = 96;
// Stamp bytes kept per cache (least recently used dropped first).
inline constexpr std::size_t glyph_stamp_cache_bytes = 16'777'216;
// Glyph origins snap to a grid of subpixel positions that coarsens as the
// glyph grows (as other PDF renderers place cached glyphs): a quarter pixel
// below 24 pixels an em, a half pixel below 48, a whole pixel from there.
// Small text then keeps its spacing, large text its crisp stems, and a
// page's glyphs reuse a few stamps each.
inline constexpr double half_pixel_em = 24;
inline constexpr double whole_pixel_em = 48;
// Subpixel positions per pixel for a glyph `em` device pixels high (1, 2 or
// 4).
int stamp_positions(double em);

struct GlyphStamp {
    // Device pixel of the stamp's top-left corner relative to the glyph
    // origin's whole pixel.
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    // Rows of `stride` bytes; empty for a glyph that covers nothing.
    std::vector<std::uint8_t> coverage;
};
using SharedGlyphStamp = std::shared_ptr<const GlyphStamp>;

struct StampKey {
    std::array<std::uint8_t, 16> glyph{};
    // The glyph-to-device matrix's linear part, bit for bit.
    std::array<double, 4> linear{};
    // The snapped position within the pixel, in 1/4 pixels.
    std::uint8_t sub_x = 0;
    std::uint8_t sub_y = 0;
    bool operator==(const StampKey&) const = default;
};
struct StampKeyHash {
    std::size_t operator()(const StampKey& key) const noexcept;
};

class GlyphStampCache {
public:
    explicit GlyphStampCache(std::size_t cap = glyph_stamp_cache_bytes)
        : cap_(cap) {}

    SharedGlyphStamp find(const StampKey& key);
    void insert(const StampKey& key, SharedGlyphStamp stamp);
    std::size_t held() const { return held_; }
    std::size_t size() const { return map_.size(); }

private:
    using Order = std::list<StampKey>;
    struct Entry {
        SharedGlyphStamp stamp;
        Order::iterator position;
    };
    std::size_t cap_;
    std::size_t held_ = 0;
    Order order_; // most recent first
    std::unordered_map<StampKey, Entry, StampKeyHash> map_;
};

} // namespace quillery::raster
