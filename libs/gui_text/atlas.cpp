#include "gui_text/atlas.hpp"

#include <algorithm>
#include <cmath>

namespace quillery::gui_text {
namespace {
// One texel between images, so that linear filtering never bleeds a neighbour in.
constexpr int PADDING = 1;
} // namespace

std::uint8_t CoverageRule::apply(std::uint8_t coverage) const {
    const float s = static_cast<float>(coverage) / 255.0F;
    float a = 0.0F;
    switch (kind) {
    case Kind::Linear:
        return coverage;
    case Kind::Gamma:
        if (gamma == 1.0F) return coverage;
        a = std::pow(s, gamma) * 255.0F + 0.5F;
        break;
    case Kind::TwoCoverage:
        a = (2.0F * s - s * s) * 255.0F + 0.5F;
        break;
    }
    return static_cast<std::uint8_t>(std::clamp(a, 0.0F, 255.0F));
}

TextureAtlas::TextureAtlas(int width, int initial_height, CoverageRule rule)
    : width_(std::clamp(width, 16, MAX_SIDE)), height_(std::clamp(initial_height, 16, MAX_SIDE)),
      rule_(rule), pixels_(static_cast<std::size_t>(width_) * height_ * 4, 0) {
    // Texel (0, 0) is the white texel of solid quads; a 2x2 block keeps it white
    // under linear filtering at its centre.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            std::fill_n(&pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4], 4, 255);
    shelf_x_ = 2 + PADDING;
    shelf_height_ = 2;
    dirty_ = AtlasDirty{0, height_, true};
}

std::optional<AtlasRegion> TextureAtlas::allocate(int w, int h) {
    if (w <= 0 || h <= 0 || w + PADDING > width_ || h > MAX_SIDE) return std::nullopt;
    if (shelf_x_ + w > width_) {
        shelf_y_ += shelf_height_ + PADDING;
        shelf_x_ = 0;
        shelf_height_ = 0;
    }
    while (shelf_y_ + h > height_) {
        if (height_ >= MAX_SIDE) return std::nullopt;
        height_ = std::min(height_ * 2, MAX_SIDE);
        pixels_.resize(static_cast<std::size_t>(width_) * height_ * 4, 0);
        dirty_ = AtlasDirty{0, height_, true};
    }
    AtlasRegion r{static_cast<std::uint16_t>(shelf_x_), static_cast<std::uint16_t>(shelf_y_),
                  static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
    shelf_x_ += w + PADDING;
    shelf_height_ = std::max(shelf_height_, h);
    used_texels_ += static_cast<std::size_t>(w) * h;
    mark_dirty(r.y, r.y + h);
    return r;
}

void TextureAtlas::put_coverage(int x, int y, std::uint8_t c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    p[0] = p[1] = p[2] = 255;
    p[3] = rule_.apply(c);
}

void TextureAtlas::mark_dirty(int y0, int y1) {
    if (!dirty_) {
        dirty_ = AtlasDirty{y0, y1, false};
        return;
    }
    dirty_->y0 = std::min(dirty_->y0, y0);
    dirty_->y1 = std::max(dirty_->y1, y1);
}

std::optional<AtlasDirty> TextureAtlas::take_dirty() {
    auto d = dirty_;
    dirty_.reset();
    return d;
}

} // namespace quillery::gui_text
