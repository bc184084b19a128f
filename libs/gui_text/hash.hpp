// The 64-bit digest step behind the layer's cache keys (glyph images,
// advances, layout jobs): equal inputs give equal keys, and keys never leave
// the process.
#pragma once

#include <cstdint>

namespace quillery::gui_text {

inline std::uint64_t hash_mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBULL;
    return h ^ (h >> 31);
}

} // namespace quillery::gui_text
