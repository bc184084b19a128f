// Face-wide metrics of an OpenType font in font units, as the embedding and
// the outline code need them: units per em, glyph count, italic angle, ascent,
// descent, cap height and the font bounding box.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "fonts/opentype.hpp"

namespace quillery::fonts {

struct FaceMetrics {
    std::uint16_t units_per_em = 0;
    std::uint16_t glyph_count = 0;
    double italic_angle = 0;  // degrees, from "post"; 0 without it
    std::int16_t ascent = 0;  // positive above the baseline
    std::int16_t descent = 0; // negative below it
    std::optional<std::int16_t> cap_height;
    // xMin, yMin, xMax, yMax of "head"; nothing when the box is missing or
    // encloses no area.
    std::optional<std::array<std::int16_t, 4>> bbox;
};

// Ascent and descent come from OS/2's typographic values when the font asks
// for them (fsSelection USE_TYPO_METRICS) or when "hhea" gives none, else
// from "hhea". The cap height is OS/2's sCapHeight (version 2 and later) when
// it is above 0.
FaceMetrics face_metrics(const OpenTypeFace& face);

} // namespace quillery::fonts
