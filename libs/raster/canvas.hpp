// The render context of the rasterising device: a canvas of premultiplied
// RGBA pixels over a cairo image surface. It fills and strokes paths with
// solid, gradient and image paints, clips, and composites layers with the PDF
// blend modes, an opacity and a coverage mask; every paint can further be
// masked by the canvas's current mask (which cairo itself lacks).
//
//   Canvas canvas(width, height);
//   canvas.set_transform(ctm);
//   canvas.set_paint(SolidPaint{1, 0, 0, 1});
//   canvas.fill_path(path);
//   canvas.push_layer(BlendMode::Multiply, 0.5f, nullptr);
//   ...
//   canvas.pop_layer();
//   canvas.finish(buffer);            // premultiplied RGBA rows, top first
//
// Robustness: every matrix is checked (finite and invertible) and drawing
// under a bad one is skipped; geometry that is not finite draws nothing (a
// clip of it clips everything). cairo keeps coordinates in 24.8 fixed point:
// paths reaching farther than 4,194,304 pixels are flattened and cut to that
// square first (fills and clips as polygons, open stroke subpaths segment by
// segment), so they never wrap around. Clips and layers live on one stack: a clip
// pop never crosses the innermost layer, a layer pop first drops the clips
// pushed inside it, and pops past the bottom are ignored, so unbalanced
// callers cannot drive cairo into its sticky error state.
//
// Size: cairo refuses image surfaces over 32,767 pixels a side. A larger
// canvas (up to 65,535 a side) is drawn at a reduced resolution — every
// geometry scaled by `resolution()` (< 1) so that both sides fit — and
// `finish` enlarges it to the full size with nearest-neighbour sampling.
// Masks made by such a canvas, and the masks it is given, are at the reduced
// resolution: only canvases of equal size exchange masks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "graphics/gstate.hpp"
#include "graphics/path.hpp"

namespace quillery::raster {

using graphics::BlendMode;
using graphics::FillRule;
using graphics::LineCap;
using graphics::LineJoin;
using graphics::Matrix;
using graphics::Path;
using graphics::PathElement;
using graphics::PathVerb;
using graphics::Point;
using graphics::Rect;

// The largest side of a cairo image surface.
inline constexpr std::uint32_t max_surface_side = 32'767;
// The largest side of a canvas (16-bit sizes).
inline constexpr std::uint32_t max_canvas_side = 65'535;

// Premultiplied RGBA pixels, four bytes a pixel, rows from the top without
// padding.
struct Pixmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> data;
    // False promises that every alpha is 255 (cairo then skips blending).
    bool may_be_translucent = true;

    // A zeroed (fully transparent) pixmap; none when the size is 0 or too
    // large to hold.
    static std::optional<Pixmap> make(std::uint32_t width, std::uint32_t height);
    bool valid() const {
        return width > 0 && height > 0 &&
               data.size() == static_cast<std::size_t>(width) * height * 4;
    }
};
using SharedPixmap = std::shared_ptr<const Pixmap>;

enum class MaskKind : std::uint8_t { Alpha, Luminosity };

// 8-bit coverage, one byte a pixel, 255 letting everything through.
struct Mask {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> data;

    // From a pixmap's alpha, or from its luminosity (0.3 R + 0.59 G + 0.11 B
    // of the premultiplied colour: the pixmap as seen over black).
    static Mask from_pixmap(const Pixmap& pixmap, MaskKind kind);
    std::size_t byte_size() const { return data.size(); }
};
using SharedMask = std::shared_ptr<const Mask>;

// A colour with straight alpha, each channel 0 to 1.
struct SolidPaint {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;
    bool operator==(const SolidPaint&) const = default;
};

enum class Extend : std::uint8_t { Pad, Repeat };
enum class Quality : std::uint8_t { Low, Medium, High };

struct GradientStop {
    double offset = 0;
    SolidPaint color;
};

struct GradientPaint {
    enum class Kind : std::uint8_t { Linear, Radial };
    Kind kind = Kind::Linear;
    // Linear: start (x0, y0) and end (x1, y1); radial: the circles (x0, y0,
    // r0) and (x1, y1, r1).
    double x0 = 0, y0 = 0, r0 = 0;
    double x1 = 0, y1 = 0, r1 = 0;
    std::vector<GradientStop> stops;
    Extend extend = Extend::Pad;
};

struct ImagePaint {
    SharedPixmap pixmap;
    Extend extend_x = Extend::Pad;
    Extend extend_y = Extend::Pad;
    Quality quality = Quality::Medium;
    float opacity = 1;
};

using CanvasPaint = std::variant<SolidPaint, GradientPaint, ImagePaint>;

enum class Compose : std::uint8_t { SourceOver, Copy };

struct Blend {
    Compose compose = Compose::SourceOver;
    BlendMode mix = BlendMode::Normal;
    bool operator==(const Blend&) const = default;
    bool normal() const { return compose == Compose::SourceOver && mix == BlendMode::Normal; }
};

struct StrokeStyle {
    double width = 1;
    double miter_limit = 10;
    std::vector<double> dash;
    double dash_offset = 0;
    LineJoin join = LineJoin::Miter;
    LineCap start_cap = LineCap::Butt;
    LineCap end_cap = LineCap::Butt;
};

// What nested canvases copy from their parent.
struct CanvasConfig {
    // False draws every edge without anti-aliasing.
    bool anti_alias = true;
};

class Canvas {
public:
    // A transparent canvas; sizes above max_canvas_side are cut to it. With
    // a `target` of exactly width × height × 4 bytes (and no reduced
    // resolution) the canvas draws in that memory: it is cleared now, and
    // finish(target) converts it in place to RGBA, which ends the canvas.
    Canvas(std::uint32_t width, std::uint32_t height, CanvasConfig config = {},
           std::span<std::uint8_t> target = {});
    ~Canvas();
    Canvas(Canvas&&) noexcept;
    Canvas& operator=(Canvas&&) noexcept;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    const CanvasConfig& config() const { return config_; }
    // Surface pixels per canvas pixel: 1 unless the canvas is over
    // max_surface_side a side.
    double resolution() const { return resolution_; }
    // The surface could not be made (out of memory): everything is a no-op
    // and finish gives a transparent raster.
    bool failed() const;

    // ---- state ----
    void set_transform(const Matrix& m) { transform_ = m; }
    const Matrix& transform() const { return transform_; }
    void set_paint(CanvasPaint paint) { paint_ = std::move(paint); }
    const CanvasPaint& paint() const { return paint_; }
    // Maps paint space (gradient geometry, image pixels) to user space.
    void set_paint_transform(const Matrix& m) { paint_transform_ = m; }
    const Matrix& paint_transform() const { return paint_transform_; }
    void set_fill_rule(FillRule rule) { fill_rule_ = rule; }
    FillRule fill_rule() const { return fill_rule_; }
    void set_stroke(StrokeStyle stroke) { stroke_ = std::move(stroke); }
    const StrokeStyle& stroke() const { return stroke_; }
    StrokeStyle& stroke() { return stroke_; }
    void set_blend(Blend blend) { blend_ = blend; }
    const Blend& blend() const { return blend_; }
    // Masks every following paint (not layer composites); null: none.
    void set_mask(SharedMask mask) { mask_ = std::move(mask); }
    const SharedMask& mask() const { return mask_; }
    // Some threshold: edges are not anti-aliased (pixels are in or out).
    void set_aliasing_threshold(std::optional<std::uint8_t> t) { aliasing_threshold_ = t; }
    std::optional<std::uint8_t> aliasing_threshold() const { return aliasing_threshold_; }

    // ---- drawing (current transform, paint, rule, stroke, blend, mask) ----
    void fill_path(const Path& path);
    void stroke_path(const Path& path);
    void fill_rect(const Rect& rect);
    // Every pixel of the canvas (the transform does not matter).
    void fill_all();

    // ---- clips and layers ----
    // The path under the current transform, with the current fill rule and
    // aliasing threshold.
    void push_clip(const Path& path);
    // Pops the innermost clip unless a layer was pushed after it.
    void pop_clip();
    // Everything drawn until pop_layer is composited with `mix` (source-over),
    // `opacity` and `mask` (null: none).
    void push_layer(BlendMode mix, float opacity, SharedMask mask);
    // Pops the clips inside the innermost layer, then the layer.
    void pop_layer();
    // Clips and layers open.
    std::size_t depth() const { return stack_.size(); }
    std::size_t layer_depth() const;

    // Pops whatever is still open and writes the canvas as premultiplied RGBA
    // rows into `out` (width × height × 4 bytes; otherwise nothing is
    // written). The canvas stays usable.
    bool finish(std::span<std::uint8_t> out);
    Pixmap finish();

    // ---- glyph coverage ----
    // Draws an 8-bit coverage stamp (rows of `stride` bytes, see
    // coverage_stride) with its top-left pixel at canvas pixel (x, y), with
    // the current paint (solid paints only), blend and mask. Cached glyph
    // shapes are drawn this way.
    void fill_coverage(const std::uint8_t* coverage, std::uint32_t stride, std::uint32_t width,
                       std::uint32_t height, std::int32_t x, std::int32_t y);
    // Row length of a coverage stamp `width` pixels wide.
    static std::uint32_t coverage_stride(std::uint32_t width);
    // Rasterises `path` (canvas pixels, the stamp's top-left at the origin)
    // with the non-zero rule into a coverage stamp; empty when the size is 0
    // or the path is unusable.
    static std::vector<std::uint8_t> coverage_of(const Path& path, std::uint32_t width,
                                                 std::uint32_t height);

    struct Impl;

private:
    enum class Entry : std::uint8_t { Clip, Layer };
    struct LayerEntry {
        BlendMode mix = BlendMode::Normal;
        float opacity = 1;
        SharedMask mask;
    };

    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    CanvasConfig config_;
    double resolution_ = 1;
    std::unique_ptr<Impl> impl_;

    Matrix transform_;
    CanvasPaint paint_ = SolidPaint{};
    Matrix paint_transform_;
    FillRule fill_rule_ = FillRule::NonZero;
    StrokeStyle stroke_;
    Blend blend_;
    SharedMask mask_;
    std::optional<std::uint8_t> aliasing_threshold_;
    std::vector<Entry> stack_;
    std::vector<LayerEntry> layers_;
};

// Whether every coefficient is finite and the determinant is finite and not
// singular.
bool usable_matrix(const Matrix& m);

} // namespace quillery::raster
