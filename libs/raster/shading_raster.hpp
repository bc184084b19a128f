// Shadings drawn in device space: a shading prepared for one device box
// (geometry mapped to device pixels, colours looked up in tables, meshes
// decoded), asked whether it is a plain linear or radial gradient that a
// rasteriser draws natively, or sampled at pixel centres into a premultiplied
// RGBA image. Meshes (types 4 to 7) are cut into triangles, patches
// subdivided, within this thread's mesh-triangle budget.
//
//   auto encoded = DeviceShading::encode(shading, to_device, box, true);
//   if (auto g = encoded->native_gradient(box)) ... draw g natively ...
//   else auto image = encoded->sample(box, width, height, opacity, transfer);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "graphics/color_space.hpp"
#include "graphics/path.hpp"
#include "graphics/pattern.hpp"
#include "graphics/shading.hpp"

namespace quillery::raster {

using graphics::Matrix;
using graphics::Point;
using graphics::Rect;
using graphics::Rgb;
using graphics::Rgba;
using graphics::Shading;
using graphics::ShadingType;
using graphics::SharedFunction;
using graphics::SharedShading;
using graphics::Transfer;

// Pixels of one sampled image: the same bound as every image buffer.
inline constexpr std::uint64_t max_shading_pixels = 268'435'456;
// Decoded bytes of one mesh stream: a million patches at the widest sizes
// fit, and a stream that inflates without end stops here.
inline constexpr std::uint64_t max_mesh_stream_bytes = 64ull << 20;
// Steps along each side of a patch: 2 × 64² triangles keep a patch that
// covers a whole page within a few pixels of its curved edges.
inline constexpr int max_patch_steps = 64;
// Device pixels along a patch side per step: finer steps cost triangles
// without visible change.
inline constexpr double patch_step_pixels = 3;
// Pixel tests a mesh may cost per pixel of its image: real meshes cover each
// pixel once or twice (their triangles' boxes about twice that), while a
// small stream of page-sized triangles would otherwise cost hours.
inline constexpr std::uint64_t max_mesh_overdraw = 64;
// ... and at least this many for any image, so small images of dense
// meshes are drawn whole.
inline constexpr std::uint64_t min_mesh_work = 1u << 20;
// Colour stops of a native gradient: beyond this the function is too busy
// for stops and is sampled.
inline constexpr std::size_t max_gradient_stops = 1024;
// Entries of the colour table along a gradient or a mesh's parameter: at
// least this many so that short gradients stay smooth ...
inline constexpr std::size_t min_color_table = 256;
// ... and at most this many, a half device pixel per entry on a gradient
// 2,048 pixels long.
inline constexpr std::size_t max_color_table = 4096;

// One colour through a transfer function (one function for r, g and b, or
// four of which the first three serve r, g and b); alpha is kept.
Rgba apply_transfer(const Transfer& transfer, Rgba color);

struct ShadingStop {
    double offset = 0;
    Rgba color;
    bool operator==(const ShadingStop&) const = default;
};

// A gradient a rasteriser draws itself, with pad extension.
struct NativeGradient {
    enum class Kind : std::uint8_t { Linear, Radial };
    Kind kind = Kind::Linear;
    // Linear: x0 y0 x1 y1; radial: x0 y0 r0 x1 y1 r1 (gradient space).
    std::array<double, 6> coords{};
    // Gradient space → device space.
    Matrix transform;
    // Offsets ascending in [0, 1], colours in sRGB with straight alpha.
    std::vector<ShadingStop> stops;
};

// A premultiplied RGBA image, rows from the top.
struct ShadingImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    // Some pixel has alpha below 255.
    bool translucent = false;
};

// One triangle of a mesh in device space, with either a colour (sRGB) or the
// parameter t of the shading's function at each corner.
struct MeshTriangle {
    Point p[3];
    std::array<Rgb, 3> rgb{};
    std::array<double, 3> t{};
};

class DeviceShading {
public:
    // Prepares `shading` drawn under `to_device` (shading space → device
    // space) for the device box `box`. `use_background` paints the
    // shading's Background where it has no colour (shading patterns; the sh
    // operator leaves it out). None when the mapping is not invertible or
    // the shading cannot be drawn at all (a mesh whose data is unusable).
    static std::optional<DeviceShading> encode(SharedShading shading, const Matrix& to_device,
                                               const Rect& box, bool use_background);

    const Shading& shading() const { return *shading_; }
    // The shading's BBox in device space, when it has one.
    const std::optional<Rect>& own_box() const { return own_box_; }

    // The straight colour at a device point of a function, axial or radial
    // shading (Background included when in use); none where it paints
    // nothing. Meshes answer none: they are drawn by triangles.
    std::optional<Rgba> color_at(Point device) const;

    // The shading as a native gradient over `box`: an axial or radial
    // shading whose colours are matched by at most max_gradient_stops stops
    // and whose pad extension paints exactly what the shading paints in the
    // box. None otherwise.
    std::optional<NativeGradient> native_gradient(const Rect& box) const;

    // Samples the pixel centres of the width × height image whose top-left
    // corner is (left, top) in device space; each colour's alpha is
    // multiplied by `opacity`, then `transfer` (may be null) applied. None
    // when the image is too large or its memory cannot be had.
    std::optional<ShadingImage> sample(double left, double top, int width, int height,
                                       float opacity, const Transfer* transfer) const;

    // Gives the mesh's triangles in device space, in drawing order, patches
    // subdivided; those that cannot meet `box` are left out. Each triangle
    // given is charged to this thread's mesh-triangle budget, and none is
    // made once it is spent or `emit` answers false. Returns the number given.
    std::uint64_t mesh_triangles(const Rect& box,
                                 const std::function<bool(const MeshTriangle&)>& emit) const;
    // Whether the mesh's colours are parameters t of its function.
    bool parametric() const { return !shading_->functions.empty(); }
    // The straight colour of a mesh's function at t (none where it fails).
    std::optional<Rgba> parameter_color(double t) const;

private:
    struct Table {
        // Straight colours along [0, 1]; entries with no colour have alpha 0.
        std::vector<Rgba> colors;
        std::vector<bool> valid;
        std::optional<Rgba> at(double s) const;
    };

    // Colour components from the shading's function(s) at `in`.
    bool evaluate(std::span<const double> in, std::vector<float>& components) const;
    std::optional<Rgba> color_of(std::span<const float> components) const;
    std::optional<Rgba> function_color(std::span<const double> in) const;
    // Parameter s (0 at the start, 1 at the end) of the axial or radial
    // shading at a point of shading space, extension applied.
    std::optional<double> gradient_parameter(Point p) const;
    void build_table(double device_extent);
    std::optional<Rgba> background() const;

    SharedShading shading_;
    Matrix to_device_;
    Matrix from_device_;
    std::optional<Rect> own_box_;
    bool use_background_ = false;
    Table table_;
    // Meshes: the decoded stream.
    std::shared_ptr<const std::vector<std::uint8_t>> mesh_data_;
};

} // namespace quillery::raster
