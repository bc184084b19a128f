// The PostScript output device: what the page interpreter reports, written
// as PostScript. Fills and strokes become path operators with an RGB
// colour, glyphs become their outline paths (Type 3 glyphs run their
// procedures into this device), raster images become 8-bit gray or RGB
// images with ASCII-hex data. Nothing PostScript cannot show faithfully is
// approximated: transparency, blend modes, soft masks, pattern and shading
// paints, stencil masks and images with a partial mask set the device's
// error, after which it writes nothing more.
//
//   PsDevice device;
//   device.append_line("save");
//   device.set_context(&context);
//   interpreter::interpret_content(reader, resources, context, device);
//   if (device.error()) ... refuse the page ...
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/bytes.hpp"
#include "interpreter/context.hpp"
#include "interpreter/device.hpp"
#include "interpreter/image_decode.hpp"

namespace quillery::render {

// The whole file is built in memory: bounds the memory of one export.
inline constexpr std::size_t ps_output_cap = 134'217'728;
// Pixels of one image written: bounds the decode and the hex text of one image.
inline constexpr std::uint64_t ps_max_image_pixels = 16'777'216;
// Coordinates, matrix entries and stroke values written: beyond this the
// drawing is garbage and the fixed-point text would be absurdly long.
inline constexpr double ps_max_coordinate = 1e12;
// Glyph outlines kept per export: a document's text uses a few thousand;
// past this the map starts afresh rather than grow without end.
inline constexpr std::size_t ps_max_cached_outlines = 65'536;
// Image bytes written per line of hexadecimal data (64 digits).
inline constexpr std::size_t ps_hex_bytes_per_line = 32;

// Digits after the point of each kind of value.
inline constexpr int ps_coordinate_digits = 12;
inline constexpr int ps_page_size_digits = 6;
inline constexpr int ps_color_digits = 9;
inline constexpr int ps_stroke_digits = 6;

namespace ps_errors {
inline constexpr std::string_view coordinates = "Invalid or excessive drawing coordinates";
inline constexpr std::string_view output_cap = "PostScript output exceeds the 128 MiB safety limit";
inline constexpr std::string_view pattern =
    "Pattern and gradient paints are not supported by the native PostScript emitter; export an "
    "image instead";
inline constexpr std::string_view color_components = "Invalid colour components";
inline constexpr std::string_view transparency =
    "PostScript cannot preserve transparency; export an image or flatten a separate PDF copy "
    "first";
inline constexpr std::string_view stroke = "Invalid stroke properties";
inline constexpr std::string_view zero_dash = "Invalid zero dash array";
inline constexpr std::string_view group = "PostScript cannot preserve PDF transparency groups; "
                                          "flatten a separate PDF copy first";
inline constexpr std::string_view soft_mask =
    "PostScript does not support soft masks; flatten a separate PDF copy first";
inline constexpr std::string_view blend_mode =
    "PostScript does not support PDF blend modes; flatten a separate PDF copy first";
inline constexpr std::string_view image_pixels =
    "Image exceeds the 16 megapixel PostScript decoding limit";
inline constexpr std::string_view stencil =
    "Stencil image masks are not supported by the native PostScript emitter";
inline constexpr std::string_view image_decode =
    "Image could not be decoded; no PostScript was published";
inline constexpr std::string_view image_mask =
    "PostScript cannot preserve image transparency; flatten a separate PDF copy first";
inline constexpr std::string_view image_data =
    "Image dimensions exceed the PostScript safety limit or decoded data is incomplete";
inline constexpr std::string_view image_output = "PostScript image exceeds the output safety limit";
} // namespace ps_errors

// Appends `value` with `digits` digits after the point, rounded to nearest
// from its exact binary value, without exponent ("-" before negative
// values; no point with 0 digits). A zero is written without sign.
void append_fixed(std::string& out, double value, int digits);
std::string fixed(double value, int digits);

class PsDevice final : public interpreter::Device {
public:
    PsDevice() = default;

    // The context whose state Type 3 glyph procedures start from (the
    // page's); none draws Type 3 glyphs as nothing.
    void set_context(interpreter::Context* context) { context_ = context; }

    // The file so far.
    const base::ByteVector& output() const { return out_; }
    base::ByteVector take_output() { return std::move(out_); }
    // The first error met; absent while all is well.
    const std::optional<std::string>& error() const { return error_; }
    // Takes the error out (the device writes again).
    std::optional<std::string> take_error();
    // Sets the error unless one is held.
    void fail(std::string_view message);

    // Appends `line` and a line feed when it fits under the output cap;
    // otherwise sets the cap error. Nothing once an error is held.
    void append_line(std::string_view line);
    // Appends without the cap check (the file's first line).
    void append_line_unchecked(std::string_view line);
    // Room left under the output cap.
    std::size_t room() const;
    // Writes "grestore" for every clip and group still open. Content can
    // leave one open for the rest of its page (a clip set after an
    // unbalanced Q sits in the page's first state, which is never
    // restored); the page's own closing lines must still match its opening
    // ones. A pop without its push writes nothing, for the same reason.
    void close_open_states();

    // Checks `values` (finite, magnitude at most ps_max_coordinate) and
    // formats them with 12 digits, joined by single spaces; none (and the
    // coordinates error) otherwise.
    std::optional<std::string> numbers(std::initializer_list<double> values);
    std::optional<std::string> numbers(std::span<const double> values);
    // Checks and appends `values` to `out` as numbers() formats them; false
    // (with the coordinates error) when one cannot be written.
    bool append_numbers(std::string& out, std::span<const double> values);
    // "[a b c d e f] concat".
    void transform(const graphics::Matrix& m);
    // "newpath" and one line per element.
    void path(const graphics::Path& path);

    void set_soft_mask(const interpreter::SharedSoftMask& mask) override;
    void set_blend_mode(interpreter::BlendMode mode) override;
    void draw_path(const graphics::Path& path, const graphics::Matrix& transform,
                   const interpreter::Paint& paint, const interpreter::DrawMode& mode) override;
    void push_clip_path(const graphics::Path& path, interpreter::FillRule rule) override;
    void pop_clip_path() override;
    void push_transparency_group(float opacity, const interpreter::SharedSoftMask& mask,
                                 interpreter::BlendMode mode) override;
    void pop_transparency_group() override;
    void draw_glyph(const graphics::Glyph& glyph, const graphics::Matrix& transform,
                    const graphics::Matrix& glyph_transform, const interpreter::Paint& paint,
                    const interpreter::GlyphDrawMode& mode) override;
    void draw_image(const interpreter::ImageDraw& image,
                    const graphics::Matrix& transform) override;

private:
    // The colour line of a paint; false after setting an error.
    bool color(const interpreter::Paint& paint);
    void stroke_line(const interpreter::StrokeProps& props);
    void write_image(const interpreter::DecodedRaster& raster, const graphics::Matrix& transform);
    // "gsave" and "grestore" of clips and groups, counted.
    void open_state();
    void close_state();
    // A glyph's outline, read from the font once per export.
    graphics::SharedOutline outline_of(const graphics::Glyph& glyph);

    base::ByteVector out_;
    std::optional<std::string> error_;
    interpreter::Context* context_ = nullptr;
    // Clips and groups whose "gsave" has no "grestore" yet.
    std::size_t open_states_ = 0;
    // Reused for building lines.
    std::string line_;
    struct KeyHash {
        std::size_t operator()(const std::array<std::uint8_t, 16>& k) const noexcept {
            std::size_t h = 0;
            std::memcpy(&h, k.data(), sizeof h);
            return h;
        }
    };
    std::unordered_map<std::array<std::uint8_t, 16>, graphics::SharedOutline, KeyHash> outlines_;
};

} // namespace quillery::render
