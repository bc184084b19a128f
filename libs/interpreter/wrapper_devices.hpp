// The two devices that stand in front of the rasterising device while a
// shape is drawn in one given paint: the cell of an uncoloured tiling
// pattern, and the glyph procedure of a Type 3 glyph that begins with d1.
// Every path, rectangle, glyph and stencil image is painted with the carried
// paint; raster images, transparency groups, soft masks and blend modes of
// the shape's own content are left out.
#pragma once

#include "interpreter/device.hpp"

namespace quillery::interpreter {

class ShapeDevice : public Device {
public:
    ShapeDevice(Device& inner, Paint paint)
        : inner_(inner)
        , paint_(std::move(paint)) {}

    const Paint& paint() const { return paint_; }

    void draw_path(const Path& path, const Matrix& transform, const Paint& paint,
                   const DrawMode& mode) override;
    void draw_rect(const Rect& rect, const Matrix& transform, const Paint& paint,
                   const DrawMode& mode) override;
    void push_clip_path(const Path& path, FillRule rule) override;
    void pop_clip_path() override;
    void draw_glyph(const graphics::Glyph& glyph, const Matrix& transform,
                    const Matrix& glyph_transform, const Paint& paint,
                    const GlyphDrawMode& mode) override;
    void draw_image(const ImageDraw& image, const Matrix& transform) override;
    void begin_marked_content(std::string_view tag, std::optional<std::int32_t> mcid) override;
    void actual_text(std::string_view text) override;
    void end_marked_content() override;
    bool single_fill_text() const override { return inner_.single_fill_text(); }

private:
    Device& inner_;
    Paint paint_;
};

// The cell of an uncoloured (PaintType 2) tiling pattern, painted with the
// colour given to SCN.
class PatternCellDevice final : public ShapeDevice {
public:
    using ShapeDevice::ShapeDevice;
};

// A Type 3 glyph whose procedure starts with d1: a shape filled with the
// text's paint.
class Type3ShapeDevice final : public ShapeDevice {
public:
    using ShapeDevice::ShapeDevice;
};

} // namespace quillery::interpreter
