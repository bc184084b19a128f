#include "raster/glyph_stamps.hpp"

#include <cstring>

#include "raster/renderer.hpp"

namespace quillery::raster {

std::size_t StampKeyHash::operator()(const StampKey& key) const noexcept {
    std::uint64_t h = 0;
    std::memcpy(&h, key.glyph.data(), sizeof h);
    for (double d : key.linear) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        h = (h ^ bits) * 0x100000001b3ULL;
    }
    h ^= std::uint64_t(key.sub_x) << 8 | key.sub_y;
    return static_cast<std::size_t>(h * 0x9E3779B97F4A7C15ULL);
}

SharedGlyphStamp GlyphStampCache::find(const StampKey& key) {
    auto it = map_.find(key);
    if (it == map_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second.position);
    return it->second.stamp;
}

void GlyphStampCache::insert(const StampKey& key, SharedGlyphStamp stamp) {
    if (!stamp || map_.contains(key)) return;
    const std::size_t bytes = stamp->coverage.size() + sizeof(GlyphStamp);
    if (bytes > cap_) return;
    order_.push_front(key);
    map_.emplace(key, Entry{std::move(stamp), order_.begin()});
    held_ += bytes;
    while (held_ > cap_ && !order_.empty()) {
        auto it = map_.find(order_.back());
        held_ -= it->second.stamp->coverage.size() + sizeof(GlyphStamp);
        map_.erase(it);
        order_.pop_back();
    }
}

bool Renderer::fill_glyph_stamp(const graphics::Glyph& glyph, const graphics::OutlinePath& outline,
                                const Matrix& full, const Paint& paint) {
    (void)glyph, (void)outline, (void)full, (void)paint;
    return false;
}

} // namespace quillery::raster
