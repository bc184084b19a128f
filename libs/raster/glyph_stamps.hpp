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
// Subpixel positions per pixel that stamps are made for: a glyph lands at
// most 1/16 pixel from where its outline would be filled.
inline constexpr int stamp_subpixels = 16;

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
