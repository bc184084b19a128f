// Shadings as the interpreter meets them (the sh operator and shading
// patterns): the dictionary read and checked into an immutable record shared
// by reference count. Drawing them is the rasterising device's.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cos/document.hpp"
#include "cos/object.hpp"
#include "cos/stream_filters.hpp"
#include "graphics/color_space.hpp"
#include "graphics/error.hpp"
#include "graphics/function.hpp"
#include "graphics/object_cache.hpp"
#include "graphics/path.hpp"
#include "graphics/resources.hpp"

namespace quillery::graphics {

enum class ShadingType : std::uint8_t {
    Function = 1,
    Axial = 2,
    Radial = 3,
    FreeForm = 4,
    Lattice = 5,
    Coons = 6,
    TensorPatch = 7,
};

struct Shading {
    ShadingType type = ShadingType::Axial;
    SharedColorSpace color_space;
    std::vector<float> background; // empty when absent
    std::optional<Rect> bbox;
    bool anti_alias = false;
    // None, one function of all outputs, or one per colour component.
    std::vector<SharedFunction> functions;

    // Function shadings: x0 x1 y0 y1; axial and radial: t0 t1.
    std::array<double, 4> domain{0, 1, 0, 1};
    Matrix matrix; // function shadings
    // Axial: x0 y0 x1 y1; radial: x0 y0 r0 x1 y1 r1.
    std::array<double, 6> coords{};
    std::array<bool, 2> extend{false, false};

    // Meshes (types 4 to 7): the stream, read when the mesh is drawn, and its
    // filters resolved through the document.
    cos::SharedObject stream;
    cos::StreamFilters filters;
    int bits_per_coordinate = 0;
    int bits_per_component = 0;
    int bits_per_flag = 0;
    int vertices_per_row = 0;
    std::vector<Interval> decode;

    ObjectId identity;

    bool is_mesh() const { return type >= ShadingType::FreeForm; }
};

using SharedShading = std::shared_ptr<const Shading>;

// Reads a shading from its dictionary or stream (`value`, resolved). The
// colour space is built through `cache` when given.
GraphicsResult<SharedShading> parse_shading(const cos::Document& doc, const cos::Object& value,
                                            const ObjectId& identity, ObjectCache* cache = nullptr);

// The shading of a resource entry (a dictionary or a stream), from the cache
// by the entry's identity (failures included).
SharedShading cached_shading(const cos::Document& doc, const ResourceEntry& entry,
                             ObjectCache* cache);

// A colour space through the cache by the identity of `raw` (failures
// included): what the interpreter uses for every space built from an object.
SharedColorSpace cached_color_space(const cos::Document& doc, const cos::Object& raw,
                                    ObjectCache* cache);

} // namespace quillery::graphics
