// Patterns as the interpreter meets them (SCN and scn with a pattern name):
// the pattern object read into an immutable record, and the paint that
// binds it to the space it is painted in. Drawing tiling cells and shadings
// is the rasterising device's.
#pragma once

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "cos/document.hpp"
#include "cos/object.hpp"
#include "graphics/color_space.hpp"
#include "graphics/error.hpp"
#include "graphics/object_cache.hpp"
#include "graphics/path.hpp"
#include "graphics/resources.hpp"
#include "graphics/shading.hpp"

namespace quillery::graphics {

struct TilingPattern {
    // PaintType 1: the cell paints its own colours; 2: the cell is a shape
    // painted with the colour given to SCN.
    bool coloured = true;
    int tiling_type = 1;
    Rect bbox;
    float x_step = 0;
    float y_step = 0;
    // The pattern stream (its content and dictionary).
    cos::SharedObject stream;
    // The pattern's Resources (empty when absent).
    Resolved resources;
};

struct ShadingPatternDef {
    SharedShading shading;
};

struct Pattern {
    std::variant<TilingPattern, ShadingPatternDef> kind;
    // Pattern space → the default space of where it is painted.
    Matrix matrix;
    ObjectId identity;

    const TilingPattern* tiling() const { return std::get_if<TilingPattern>(&kind); }
    const ShadingPatternDef* shading() const { return std::get_if<ShadingPatternDef>(&kind); }
};

using SharedPattern = std::shared_ptr<const Pattern>;

// Reads a pattern from its resource value (a stream for tiling patterns, a
// dictionary for shading patterns).
GraphicsResult<SharedPattern> parse_pattern(const cos::Document& doc, const cos::Object& value,
                                            const ObjectId& identity, ObjectCache* cache);

// The pattern of a resource entry, cached by identity (failures included).
SharedPattern cached_pattern(const cos::Document& doc, const ResourceEntry& entry,
                             ObjectCache* cache);

// A transfer function: one for all channels or four (red, green, blue and
// gray/alpha; the first three apply to colours).
struct Transfer {
    std::vector<SharedFunction> functions;
    ObjectId identity;
};
using SharedTransfer = std::shared_ptr<const Transfer>;

// A pattern bound where it is painted: what a device receives as the paint of
// a fill or stroke side that has a pattern.
struct PatternPaint {
    SharedPattern pattern;
    // Pattern space → device space.
    Matrix matrix;
    // Shading patterns: the opacity (the fill alpha of sh; 1 for SCN
    // patterns, whose alpha the side carries), and the clip of the shading's
    // BBox in device space when it has one.
    float opacity = 1;
    std::optional<Path> clip;
    // Uncoloured tiling patterns: the colour and its space.
    SharedColorSpace underlying;
    std::vector<float> color;
    // The transfer function in force, if any.
    SharedTransfer transfer;
};
using SharedPatternPaint = std::shared_ptr<const PatternPaint>;

// Binds a pattern: its matrix then `base` (the root transform in force).
SharedPatternPaint bind_pattern(SharedPattern pattern, const Matrix& base, float opacity,
                                SharedColorSpace underlying, std::vector<float> color,
                                SharedTransfer transfer);

} // namespace quillery::graphics
