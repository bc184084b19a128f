// The rasterising device: the output device of the content-stream
// interpreter that paints a page into a premultiplied RGBA raster through the
// render context (raster::Canvas over cairo). On top of the rasteriser it
// culls invisible drawing, sanitises strokes, caches glyph outlines (and
// coverage stamps of small glyphs), quantises solid colours to 8 bits, draws
// each soft mask once per render, keeps transparency groups with knockout,
// and carries the switches that form, image and pattern drawing set while
// they draw.
//
// Image drawing (draw_image and its helpers) lives in renderer_image.cpp,
// the pattern branch of set_paint in renderer_pattern.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "interpreter/device.hpp"
#include "raster/canvas.hpp"
#include "raster/color_replacement.hpp"
#include "raster/resample.hpp"

namespace quillery::interpreter {
class Context;
} // namespace quillery::interpreter

namespace quillery::raster {

using interpreter::BlendMode;
using interpreter::Context;
using interpreter::Device;
using interpreter::DrawMode;
using interpreter::FillRule;
using interpreter::GlyphDrawMode;
using interpreter::ImageDraw;
using interpreter::ImageXObject;
using interpreter::LineCap;
using interpreter::LineJoin;
using interpreter::Matrix;
using interpreter::Paint;
using interpreter::Path;
using interpreter::Point;
using interpreter::Rect;
using interpreter::SharedSoftMask;
using interpreter::StrokeProps;

class GlyphStampCache;

using GlyphKey = std::array<std::uint8_t, 16>;
struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& key) const noexcept;
};
// 128-bit glyph key → the glyph's outline in glyph space. Shared by the
// renderers of one render cache on one thread; never evicted.
using GlyphOutlineMap = std::unordered_map<GlyphKey, graphics::SharedOutline, GlyphKeyHash>;
using SharedGlyphOutlines = std::shared_ptr<GlyphOutlineMap>;

// The image resampling choice, copied into nested renderers.
struct ResamplerSetting {
    // The filter for images whose interpolate flag is set.
    ResampleFilter interpolating = ResampleFilter::CatmullRom;
    // The setting of a page render.
    static ResamplerSetting page() { return {}; }
};

// What set_paint decided: draw nothing, draw normally, or draw inside a clip
// (a device-space path).
struct PaintOutcome {
    enum class Kind : std::uint8_t { Skip, Unclipped, Clip };
    Kind kind = Kind::Unclipped;
    Path clip;

    static PaintOutcome skip() { return {Kind::Skip, {}}; }
    static PaintOutcome unclipped() { return {Kind::Unclipped, {}}; }
    static PaintOutcome clipped(Path path) { return {Kind::Clip, std::move(path)}; }
};

// A decoded raster image handed to Renderer::draw_image: grey (one byte a
// pixel) or RGB (three) rows from the top, no padding.
struct ImageRaster {
    base::ByteVector data;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool is_luma = false;
    bool interpolate = false;
};
// An image's alpha: one byte a pixel, 255 opaque.
struct AlphaRaster {
    base::ByteVector data;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool interpolate = false;
};

// Bytes of drawn soft masks one renderer keeps. Each mask is canvas-sized;
// a page setting thousands of distinct masks would otherwise hold them all.
// Evicted masks are drawn again when they come back.
inline constexpr std::size_t soft_mask_cache_bytes = 134'217'728;

class Renderer final : public Device {
public:
    // A renderer of width × height pixels. `context` is the interpretation
    // that runs glyph procedures, pattern cells and mask groups for it (none:
    // those draw nothing); `outlines` the shared glyph outline map (none: a
    // map of its own); `target`, when it holds width × height × 4 bytes, the
    // memory the canvas draws in (finish(target) then converts in place).
    Renderer(std::uint32_t width, std::uint32_t height, Context* context,
             SharedGlyphOutlines outlines, std::optional<ColorReplacement> replacement,
             bool small_image_flag, raster::CanvasConfig config = {},
             std::span<std::uint8_t> target = {});
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // A nested renderer (soft mask, pattern tile, image staging): the same
    // canvas configuration, resampler setting, small-image flag, context and
    // glyph caches, no colour replacement, an empty soft-mask cache, every
    // switch off.
    std::unique_ptr<Renderer> nested(std::uint32_t width, std::uint32_t height) const;

    // ---- the render context and state other drawing reads ----
    raster::Canvas& canvas() { return canvas_; }
    const raster::Canvas& canvas() const { return canvas_; }
    std::uint32_t width() const { return canvas_.width(); }
    std::uint32_t height() const { return canvas_.height(); }
    Context* context() const { return context_; }
    void set_context(Context* context) { context_ = context; }
    const SharedGlyphOutlines& glyph_outlines() const { return outlines_; }
    // Coverage stamps of small glyphs (none: glyphs are always filled as
    // paths).
    void set_glyph_stamps(std::shared_ptr<GlyphStampCache> stamps) { stamps_ = std::move(stamps); }
    const std::shared_ptr<GlyphStampCache>& glyph_stamps() const { return stamps_; }

    const ResamplerSetting& resampler() const { return resampler_; }
    void set_resampler(ResamplerSetting setting) { resampler_ = setting; }
    const std::optional<ColorReplacement>& replacement() const { return replacement_; }
    const raster::SharedMask& current_soft_mask() const { return current_soft_mask_; }

    // One entry per open transparency group: that group or an enclosing one
    // has a soft mask or a blend other than Normal.
    bool translucent_top() const { return !translucent_.empty() && translucent_.back(); }
    void push_translucent(bool flag) { translucent_.push_back(flag); }
    void pop_translucent() {
        if (!translucent_.empty()) translucent_.pop_back();
    }
    std::size_t translucent_depth() const { return translucent_.size(); }
    // One entry per open transparency group: it is a knockout group.
    bool knockout_top() const { return !knockout_.empty() && knockout_.back(); }
    void push_knockout(bool flag) { knockout_.push_back(flag); }
    void pop_knockout() {
        if (!knockout_.empty()) knockout_.pop_back();
    }
    std::size_t knockout_depth() const { return knockout_.size(); }

    // ---- switches ----
    // While the page's annotations are drawn: paints are not recoloured.
    bool annotation_pass() const { return annotation_pass_; }
    void set_annotation_pass(bool on) { annotation_pass_ = on; }
    // A form's knockout-shape pass (see the knockout hooks).
    bool shape_pass() const { return shape_pass_; }
    std::uint32_t shape_pass_groups() const { return shape_pass_groups_; }
    // This renderer draws a tiling-pattern cell.
    bool pattern_tile() const { return pattern_tile_; }
    void set_pattern_tile(bool on) { pattern_tile_ = on; }
    // A filled Type 3 glyph procedure is running.
    bool type3_glyph() const { return type3_glyph_; }
    void set_type3_glyph(bool on) { type3_glyph_ = on; }
    bool small_image() const { return small_image_; }

    // The soft-mask cache's byte cap (soft_mask_cache_bytes by default) and
    // what it holds now.
    void set_soft_mask_cache_cap(std::size_t bytes) { soft_mask_cap_ = bytes; }
    std::size_t soft_mask_cache_size() const { return soft_masks_.size(); }
    std::size_t soft_mask_cache_held() const { return soft_mask_bytes_; }
    // Soft masks drawn so far (cache misses).
    std::size_t soft_masks_drawn() const { return soft_masks_drawn_; }

    // ---- Device ----
    void set_soft_mask(const SharedSoftMask& mask) override;
    void set_blend_mode(BlendMode mode) override;
    void draw_path(const Path& path, const Matrix& transform, const Paint& paint,
                   const DrawMode& mode) override;
    void draw_rect(const Rect& rect, const Matrix& transform, const Paint& paint,
                   const DrawMode& mode) override;
    void push_clip_path(const Path& path, FillRule rule) override;
    void pop_clip_path() override;
    void draw_glyph(const graphics::Glyph& glyph, const Matrix& transform,
                    const Matrix& glyph_transform, const Paint& paint,
                    const GlyphDrawMode& mode) override;
    // Image drawing (renderer_image.cpp).
    void draw_image(const ImageDraw& image, const Matrix& transform) override;
    void push_transparency_group(float opacity, const SharedSoftMask& mask,
                                 BlendMode mode) override;
    void pop_transparency_group() override;
    void knockout_image(const ImageXObject& image, const Matrix& transform) override;
    void knockout_shape(const Path& path) override;

    bool knockout_group_active() const override { return knockout_top(); }
    bool knockout_shape_pass() const override { return shape_pass_; }
    void start_knockout_shape_pass() override;
    void end_knockout_shape_pass() override;
    void mark_knockout_group() override;

    // ---- drawing ----
    void fill_path(const Path& path, const Matrix& transform, const Paint& paint, FillRule rule,
                   bool is_text);
    void stroke_path(const Path& path, const Matrix& transform, const Paint& paint,
                     const StrokeProps& props, bool is_text);
    void fill_glyph(const graphics::Glyph& glyph, const Matrix& transform,
                    const Matrix& glyph_transform, const Paint& paint);
    void stroke_glyph(const graphics::Glyph& glyph, const Matrix& transform,
                      const Matrix& glyph_transform, const Paint& paint, const StrokeProps& props);
    // The shared outline of an outline glyph (glyph space), built once.
    static graphics::SharedOutline cached_outline(GlyphOutlineMap& cache,
                                                  const graphics::Glyph& glyph);
    // Sets the render context's paint and paint transform for painting
    // `path` (user space under the current transform).
    PaintOutcome set_paint(const Paint& paint, const Path& path, bool is_stroke);
    // The pattern branch of set_paint (renderer_pattern.cpp).
    PaintOutcome set_pattern_paint(const Paint& paint, const Path& path, bool is_stroke);
    // Fills the rectangle (0, 0)–(pixmap size) with the pixmap (pad, the
    // quality, opacity 1) under `transform`.
    void draw_pixmap(raster::SharedPixmap pixmap, raster::Quality quality, const Matrix& transform);
    // Whether drawing `path` under `transform`, widened by `extent` (path
    // units), can touch a canvas of width × height.
    static bool may_paint_canvas(const Path& path, const Matrix& transform, std::uint32_t width,
                                 std::uint32_t height, double extent);
    // Draws a soft mask's group into a canvas-sized mask.
    raster::SharedMask draw_soft_mask(const graphics::SoftMask& mask, std::uint32_t width,
                                      std::uint32_t height, bool small_image_flag);
    // The paint to use after reading-colour replacement.
    Paint replaced(const Paint& paint, bool is_text) const;

    // ---- image drawing (renderer_image.cpp) ----
    // The device size of a width × height image under `transform`, or none
    // when it is invisible or dropped as too small.
    std::optional<std::pair<std::uint32_t, std::uint32_t>>
    image_draw_size(std::uint32_t width, std::uint32_t height, const Matrix& transform) const;
    // Whether the raster of `image` decodes for drawing at `size` (knockout).
    bool image_decodes(const ImageXObject& image, std::pair<std::uint32_t, std::uint32_t> size);
    // Draws a decoded raster with an optional alpha under the current
    // transform.
    void draw_image(ImageRaster raster, std::optional<AlphaRaster> alpha);
    void draw_image_with_alpha_mask(ImageRaster raster, AlphaRaster alpha);

    // Pops every open group, layer and clip and writes the raster
    // (premultiplied RGBA rows, width × height × 4 bytes).
    bool finish(std::span<std::uint8_t> out);
    raster::Pixmap finish();

private:
    raster::SharedMask soft_mask_for(const SharedSoftMask& mask);
    void fill_prepared(const Path& path, const Paint& paint, bool is_text, bool rect);
    bool fill_glyph_stamp(const graphics::Glyph& glyph, const graphics::OutlinePath& outline,
                          const Matrix& full, const Paint& paint);

    struct CachedMask {
        GlyphKey identity{};
        raster::SharedMask mask;
    };

    raster::Canvas canvas_;
    std::vector<bool> knockout_;
    std::vector<bool> translucent_;
    ResamplerSetting resampler_;
    std::optional<ColorReplacement> replacement_;
    // Most recently used first.
    std::list<CachedMask> soft_masks_;
    std::size_t soft_mask_bytes_ = 0;
    std::size_t soft_mask_cap_ = soft_mask_cache_bytes;
    std::size_t soft_masks_drawn_ = 0;
    SharedGlyphOutlines outlines_;
    std::shared_ptr<GlyphStampCache> stamps_;
    std::uint32_t shape_pass_groups_ = 0;
    raster::SharedMask current_soft_mask_;
    bool annotation_pass_ = false;
    bool shape_pass_ = false;
    bool pattern_tile_ = false;
    bool type3_glyph_ = false;
    bool small_image_ = false;
    Context* context_ = nullptr;
};

} // namespace quillery::raster
