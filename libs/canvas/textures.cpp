#include "canvas/textures.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/saturating.hpp"

namespace quillery::canvas {

std::uint64_t scale_key(float scale) {
    const double k = std::round(static_cast<double>(scale) * 65536.0);
    if (!(k > 0)) return 0;
    return k >= 18446744073709549568.0 ? KEY_OUT_OF_DATE - 1 : static_cast<std::uint64_t>(k);
}

ColorImage texture_image(std::uint32_t width, std::uint32_t height, render::Pixels pixels) {
    const std::uint64_t want = std::uint64_t{width} * height * 4;
    ColorImage image{width, height, std::move(pixels)};
    if (image.rgba.size() != want) image.rgba.resize(want, 0);
    return image;
}

ColorImage grayscale(ColorImage image) {
    auto& p = image.rgba;
    for (std::size_t i = 0; i + 3 < p.size(); i += 4) {
        const double a = p[i + 3];
        double r = p[i], g = p[i + 1], b = p[i + 2];
        const bool partial = a > 0 && a < 255;
        if (partial) {
            const double f = a / 255.0;
            r /= f;
            g /= f;
            b /= f;
        }
        double l = 0.299 * r + 0.587 * g + 0.114 * b;
        if (partial) l *= a / 255.0;
        const auto v = static_cast<std::uint8_t>(std::clamp(std::round(l), 0.0, 255.0));
        p[i] = p[i + 1] = p[i + 2] = v;
    }
    return image;
}

double TextureHost::seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::size_t texture_bytes(const Texture& texture) {
    return base::saturating_mul(std::uint64_t{texture.width()} * texture.height(), 4);
}

} // namespace quillery::canvas
