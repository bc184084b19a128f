// Reading-colour replacement of plain paints: dark-on-light colours of text
// (and, when chosen, of line art) recoloured into a text colour and a
// background colour by their luminance.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/color_space.hpp"

namespace quillery::raster {

using Rgba8 = std::array<std::uint8_t, 4>;
using Rgb8 = std::array<std::uint8_t, 3>;

struct ColorReplacement {
    // Recolour only dark colours (luminance at most 0.1).
    bool only_black = false;
    // Also recolour paths, rectangles and stencil masks; text always is.
    bool line_art = true;
    // What black (luminance 0) becomes.
    Rgb8 text{0, 0, 0};
    // What white (luminance 1) becomes.
    Rgb8 background{255, 255, 255};

    bool operator==(const ColorReplacement&) const = default;

    // The colour to paint for `rgba`; alpha is never changed.
    Rgba8 map(Rgba8 rgba, bool is_text) const;
};

// A colour in 0..1 as bytes: trunc(clamp(v × 255 + 0.5, 0, 255)) per channel.
Rgba8 quantize(const graphics::Rgba& color);

} // namespace quillery::raster
