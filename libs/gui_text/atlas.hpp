// The glyph atlas: one RGBA texture of our own that holds every glyph image the
// interface draws.
//
// Images are placed on shelves (rows of equal height, one texel of padding
// between images); the texture grows in height, doubling, up to MAX_SIDE. Texel
// (0, 0) is opaque white so that solid quads (backgrounds, underlines) share the
// texture with the glyphs. Pixels are white with the glyph's coverage in alpha
// (straight alpha, the blending of the toolkit's OpenGL back ends).
//
// The atlas records which rows changed since the renderer last took them
// (`take_dirty`), so an upload copies only what is new.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillery::gui_text {

// How a rendered coverage c (0..1) becomes the stored alpha.
struct CoverageRule {
    enum class Kind { Linear, Gamma, TwoCoverage };
    Kind kind = Kind::Linear;
    float gamma = 1.0F; // exponent of Kind::Gamma

    std::uint8_t apply(std::uint8_t coverage) const;
};

struct AtlasRegion {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// Rows [y0, y1) of the texture changed; `resized` means the whole texture must
// be re-created at the new size.
struct AtlasDirty {
    int y0 = 0;
    int y1 = 0;
    bool resized = false;
};

class TextureAtlas {
public:
    // Largest side of the texture; every OpenGL 2.1 driver we meet offers 4096.
    static constexpr int MAX_SIDE = 4096;

    explicit TextureAtlas(int width = 1024, int initial_height = 256, CoverageRule rule = {});

    int width() const { return width_; }
    int height() const { return height_; }
    const std::uint8_t* pixels() const { return pixels_.data(); }
    // Bytes held by the texture's pixels.
    std::size_t memory_bytes() const { return pixels_.size(); }
    // Texels actually covered by images (padding excluded).
    std::size_t used_texels() const { return used_texels_; }
    const CoverageRule& coverage_rule() const { return rule_; }

    // A region of width x height texels, or nothing when the texture is full.
    std::optional<AtlasRegion> allocate(int width, int height);
    // Stores one texel of coverage `c` (0..255) through the coverage rule.
    void put_coverage(int x, int y, std::uint8_t c);

    // What changed since the last call, or nothing.
    std::optional<AtlasDirty> take_dirty();

private:
    void mark_dirty(int y0, int y1);

    int width_;
    int height_;
    CoverageRule rule_;
    std::vector<std::uint8_t> pixels_;
    int shelf_x_ = 0;
    int shelf_y_ = 0;
    int shelf_height_ = 0;
    std::size_t used_texels_ = 0;
    std::optional<AtlasDirty> dirty_;
};

} // namespace quillery::gui_text
