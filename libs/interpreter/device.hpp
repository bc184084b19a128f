// The output device of the content-stream interpreter: what the interpreter
// and the XObject drawing report (paths, rectangles, glyphs, images, clips,
// transparency groups, soft masks, blend modes, marked content and
// replacement text). A device that has no use for an operation leaves it
// alone; draw_rect by default reports the rectangle as a closed path.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "graphics/color_space.hpp"
#include "graphics/draw_font.hpp"
#include "graphics/gstate.hpp"
#include "graphics/path.hpp"
#include "graphics/pattern.hpp"
#include "graphics/soft_mask.hpp"

namespace quillery::interpreter {

using graphics::BlendMode;
using graphics::FillRule;
using graphics::LineCap;
using graphics::LineJoin;
using graphics::Matrix;
using graphics::Path;
using graphics::Point;
using graphics::Rect;
using graphics::SharedSoftMask;

struct ImageXObject;

// The paint of one side: its colour (space, components, alpha) or its
// pattern. For a pattern paint the alpha is the pattern's opacity (the
// side's alpha when the paint was taken; the fill alpha of sh).
struct Paint {
    graphics::SharedColorSpace space;
    std::array<float, graphics::max_color_operands> components{};
    std::uint8_t count = 0;
    float alpha = 1;
    // Set for a pattern paint.
    graphics::SharedPatternPaint pattern;

    std::span<const float> color() const { return {components.data(), count}; }
    bool is_pattern() const { return pattern != nullptr; }
    // The paint of a side of the state with an alpha.
    static Paint of(const graphics::ColorSide& side, float alpha);
};

// Dash patterns estimated to cut a path into more segments than this are
// stroked solid: degenerate dashes would otherwise cost without bound. The
// estimate is at least the number of dash entries (doubled when odd), so a
// longer dash array strokes solid on every path.
inline constexpr double max_dash_segments = 250'000;

struct StrokeProps {
    float line_width = 1;
    float miter_limit = 10;
    std::vector<float> dash;
    float dash_phase = 0;
    LineCap line_cap = LineCap::Butt;
    LineJoin line_join = LineJoin::Miter;

    static StrokeProps of(const graphics::GraphicsState& state);
    bool operator==(const StrokeProps&) const = default;
};

// Fill with a rule, or stroke with properties.
struct DrawMode {
    bool stroke = false;
    FillRule rule = FillRule::NonZero;
    StrokeProps props;

    static DrawMode fill(FillRule rule) { return {false, rule, {}}; }
    static DrawMode stroked(StrokeProps props) {
        return {true, FillRule::NonZero, std::move(props)};
    }
};

struct GlyphDrawMode {
    enum class Kind : std::uint8_t { Fill, Stroke, Invisible, ClipOnly };
    Kind kind = Kind::Fill;
    StrokeProps props; // Stroke only
};

// draw_image's image: a stencil painted with a paint, or a raster.
struct ImageDraw {
    enum class Kind : std::uint8_t { Stencil, Raster };
    Kind kind = Kind::Raster;
    const ImageXObject* image = nullptr;
    Paint paint; // Stencil only
};

class Device {
public:
    virtual ~Device() = default;

    virtual void set_soft_mask(const SharedSoftMask& mask) { (void)mask; }
    virtual void set_blend_mode(BlendMode mode) { (void)mode; }
    virtual void draw_path(const Path& path, const Matrix& transform, const Paint& paint,
                           const DrawMode& mode) {
        (void)path, (void)transform, (void)paint, (void)mode;
    }
    virtual void draw_rect(const Rect& rect, const Matrix& transform, const Paint& paint,
                           const DrawMode& mode);
    // The path is in device space.
    virtual void push_clip_path(const Path& path, FillRule rule) { (void)path, (void)rule; }
    virtual void pop_clip_path() {}
    // `transform` is the CTM; `glyph_transform` maps glyph space to user
    // space.
    virtual void draw_glyph(const graphics::Glyph& glyph, const Matrix& transform,
                            const Matrix& glyph_transform, const Paint& paint,
                            const GlyphDrawMode& mode) {
        (void)glyph, (void)transform, (void)glyph_transform, (void)paint, (void)mode;
    }
    // The code about to be shown with `font` and the text state's placement
    // values, before its glyph (if any) is reported (text extraction reads
    // the code's text and widths).
    virtual void show_code(const graphics::DrawFont& font, const graphics::ShownCode& code,
                           const graphics::TextParams& params) {
        (void)font, (void)code, (void)params;
    }
    // `transform` maps the image's pixel grid (origin top-left, y down) to
    // device space.
    virtual void draw_image(const ImageDraw& image, const Matrix& transform) {
        (void)image, (void)transform;
    }
    virtual void push_transparency_group(float opacity, const SharedSoftMask& mask,
                                         BlendMode mode) {
        (void)opacity, (void)mask, (void)mode;
    }
    virtual void pop_transparency_group() {}
    virtual void knockout_image(const ImageXObject& image, const Matrix& transform) {
        (void)image, (void)transform;
    }
    virtual void knockout_shape(const Path& path) { (void)path; }
    virtual void begin_marked_content(std::string_view tag, std::optional<std::int32_t> mcid) {
        (void)tag, (void)mcid;
    }
    // The raw bytes of the PDF string.
    virtual void actual_text(std::string_view text) { (void)text; }
    virtual void end_marked_content() {}

    // Text in render modes 2 and 6 reaches this device as one fill per
    // glyph instead of a fill and a stroke (text extraction).
    virtual bool single_fill_text() const { return false; }

    // Knockout hooks (the rasterising device only).
    virtual bool knockout_group_active() const { return false; }
    virtual bool knockout_shape_pass() const { return false; }
    virtual void start_knockout_shape_pass() {}
    virtual void end_knockout_shape_pass() {}
    virtual void mark_knockout_group() {}
};

// A device that does nothing (benchmarks).
class NullDevice final : public Device {};

} // namespace quillery::interpreter
