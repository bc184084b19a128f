#include "raster/color_replacement.hpp"

#include <algorithm>
#include <cmath>

namespace quillery::raster {

namespace {
// Colours at most this luminance count as black for `only_black`.
constexpr float black_luminance = 0.1f;

std::uint8_t byte_of(float v) {
    const float scaled = std::isnan(v) ? 0.5f : v * 255.0f + 0.5f;
    return static_cast<std::uint8_t>(std::clamp(scaled, 0.0f, 255.0f));
}
} // namespace

Rgba8 quantize(const graphics::Rgba& c) {
    return {byte_of(c.r), byte_of(c.g), byte_of(c.b), byte_of(c.a)};
}

Rgba8 ColorReplacement::map(Rgba8 rgba, bool is_text) const {
    if (!is_text && !line_art) return rgba;
    const float l =
        (0.2126f * float(rgba[0]) + 0.7152f * float(rgba[1]) + 0.0722f * float(rgba[2])) / 255.0f;
    if (only_black && l > black_luminance) return rgba;
    Rgba8 out = rgba;
    for (int i = 0; i < 3; ++i) {
        const float v = float(background[i]) * l + float(text[i]) * (1.0f - l);
        out[i] = static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
    }
    return out;
}

} // namespace quillery::raster
