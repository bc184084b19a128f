// A device that writes every call it receives as one line of text, starting
// with the operation's name: for tests (golden traces) and for looking at
// what the interpreter reports for a page (qbench trace).
//
//   draw_rect fill nonzero rect=[0 0 100 50] transform=[1 0 0 1 0 0] paint=DeviceRGB(1 0 0)@1
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "interpreter/device.hpp"
#include "interpreter/x_object.hpp"

namespace quillery::interpreter {

class RecordingDevice : public Device {
public:
    // Keeps the lines (lines()).
    RecordingDevice() = default;
    // Hands each line to `sink` instead of keeping it.
    explicit RecordingDevice(std::function<void(std::string_view)> sink)
        : sink_(std::move(sink)) {}

    const std::vector<std::string>& lines() const { return lines_; }
    // The lines joined, each followed by a line feed.
    std::string text() const;
    // Lines that start with `name` followed by a space or the end.
    std::size_t count(std::string_view name) const;

    // Reports modes 2 and 6 as one fill, as text extraction wants.
    bool single_fill = false;
    // Leaves path and clip coordinates out of the lines (shorter traces).
    bool brief = false;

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
    void draw_image(const ImageDraw& image, const Matrix& transform) override;
    void push_transparency_group(float opacity, const SharedSoftMask& mask,
                                 BlendMode mode) override;
    void pop_transparency_group() override;
    void begin_marked_content(std::string_view tag, std::optional<std::int32_t> mcid) override;
    void actual_text(std::string_view text) override;
    void end_marked_content() override;
    bool single_fill_text() const override { return single_fill; }

private:
    // Starts the line in the reused buffer with the operation's name.
    fmt::memory_buffer& begin(std::string_view name);
    void emit();

    std::function<void(std::string_view)> sink_;
    std::vector<std::string> lines_;
    fmt::memory_buffer line_;
};

// Formatting used by the trace lines.
std::string format_matrix(const Matrix& m);
std::string format_path(const Path& path);
std::string format_paint(const Paint& paint);

} // namespace quillery::interpreter
