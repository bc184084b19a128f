// Glyphs as flattened outlines in em units (y upwards): a pen that flattens
// curves into polygons under a point budget, the bounded outline of one glyph,
// the glyph lookups of the shaping faces and of chosen faces, and the outline
// of a line of handwriting-style text for typed signatures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fonts/dorix.hpp"
#include "fonts/shaping.hpp"

namespace quillery::fonts {

// Points of one glyph's outline, at most.
inline constexpr std::size_t MAX_GLYPH_POINTS = 4096;
// Contours of one glyph's outline, at most.
inline constexpr std::size_t MAX_GLYPH_CONTOURS = 256;
// Points of one typed-signature line, at most.
inline constexpr std::size_t MAX_LINE_POINTS = 262144;
// Characters of one typed-signature line, at most.
inline constexpr std::size_t MAX_LINE_CHARACTERS = 256;
// Straight pieces each curve is cut into.
inline constexpr int CURVE_PIECES = 8;
// Horizontal shear of the fallback face's glyphs in a typed signature.
inline constexpr double FALLBACK_SLANT = 0.21;

struct OutlinePoint {
    double x = 0;
    double y = 0;
    bool operator==(const OutlinePoint&) const = default;
};
using Contour = std::vector<OutlinePoint>;

// The pen: receives a glyph's drawing commands in font units and keeps closed
// polygons of at least three points, transformed to em units.
struct Flatten {
    std::vector<Contour> contours;
    Contour current;
    double scale = 1;    // font units to em
    double slant = 0;    // x grows by slant times the scaled y
    double x_offset = 0; // added to every scaled x
    std::size_t points = 0;
    std::size_t max_points = MAX_GLYPH_POINTS;
    bool overflow = false;

    void move_to(float x, float y);
    void line_to(float x, float y);
    void quad_to(float cx, float cy, float x, float y);
    void curve_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void close();
    // Keeps the current contour when it has at least three points, else drops it.
    void finish();

private:
    OutlinePoint transform(float x, float y) const;
    void emit(OutlinePoint p);
    OutlinePoint start() const;
};

struct GlyphOutline {
    std::vector<Contour> contours;
    double advance = 0;             // em
    std::array<double, 4> bounds{}; // left, bottom, right, top
};

// Draws the glyph of the face into the pen (unhinted, default variation
// location, font units); false when the face has no outline for it.
bool draw_glyph(const ShapingFace& face, std::uint32_t glyph, Flatten& pen);

// The glyph's outline within the budgets, with the advance given.
GlyphResult<GlyphOutline> bounded_outline(const ShapingFace& face, std::uint32_t glyph,
                                          double advance);
// The glyph's outline with its own advance (at most 8 em); a glyph without
// outline (a space) gives no contours.
GlyphResult<GlyphOutline> glyph_from(const ShapingFace& face, std::uint32_t glyph);
// glyph_from on the shaping face of the script.
GlyphResult<GlyphOutline> shaped_glyph(ShapedScript script, std::uint32_t glyph);
// glyph_from on a face chosen by the caller, for glyphs of shape_arabic_from.
GlyphResult<GlyphOutline> arabic_glyph_from(const DorixFont& font, std::uint32_t glyph);
// The outline of the glyph the face maps the character to (advance above 0
// and at most 2 em; a glyph without outline is Missing).
GlyphResult<GlyphOutline> japanese_glyph_from(const DorixFont& font, char32_t c);

struct ScriptOutline {
    std::vector<Contour> contours;
    double advance = 0;
    double ascent = 0;  // positive
    double descent = 0; // negative

    // Left, bottom, right, top of the advance box and every point.
    std::array<double, 4> bounds() const;
};

// The text in Dancing Script, characters it lacks in slanted Inter matched to
// its cap height; characters neither has are skipped. Never fails: an outline
// without contours stands for nothing to draw.
ScriptOutline script_outline(std::string_view text);

} // namespace quillery::fonts
