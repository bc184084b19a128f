#include "render/postscript_device.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "graphics/budgets.hpp"
#include "interpreter/decoded_image_cache.hpp"
#include "interpreter/procedures.hpp"
#include "interpreter/x_object.hpp"

namespace quillery::render {

namespace {

using graphics::Matrix;
using graphics::Path;
using interpreter::Point;

// Digits of the largest value written with the most digits, with sign and
// point: 10^12 with 12 decimals needs 26 characters.
constexpr std::size_t max_fixed_chars = 64;

constexpr char hex_digits[] = "0123456789ABCDEF";

std::string_view cap_code(interpreter::LineCap cap) {
    switch (cap) {
    case interpreter::LineCap::Butt: return "0";
    case interpreter::LineCap::Round: return "1";
    case interpreter::LineCap::Square: return "2";
    }
    return "0";
}

std::string_view join_code(interpreter::LineJoin join) {
    switch (join) {
    case interpreter::LineJoin::Miter: return "0";
    case interpreter::LineJoin::Round: return "1";
    case interpreter::LineJoin::Bevel: return "2";
    }
    return "0";
}

bool in_unit(float v) {
    return v >= 0.0f && v <= 1.0f; // false for NaN
}

} // namespace

namespace {

constexpr std::uint64_t powers_of_ten[] = {1,
                                           10,
                                           100,
                                           1'000,
                                           10'000,
                                           100'000,
                                           1'000'000,
                                           10'000'000,
                                           100'000'000,
                                           1'000'000'000,
                                           10'000'000'000,
                                           100'000'000'000,
                                           1'000'000'000'000};

// Below these magnitudes (per number of digits) the scaled value fits in
// 64 bits and the binary exponent is a right shift.
constexpr double fast_limits[] = {
    4503599627370496.0, 1e18, 1e17, 1e16, 1e15, 1e14, 1e13, 1e12, 1e11, 1e10, 1e9, 1e8, 1e7};

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233"
    "34353637383940414243444546474849505152535455565758596061626364656667"
    "6869707172737475767778798081828384858687888990919293949596979899";

// The exact binary value times 10^digits, rounded to the nearest integer
// (ties to even), for |value| × 10^digits below 10^19 and at most 12
// digits: the mantissa times 10^digits fits in 93 bits, and the binary
// exponent is then a right shift (|value| below 2^52 keeps it one).
std::uint64_t scaled(double value, int digits) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    if (exponent != 0) mantissa |= std::uint64_t{1} << 52;
    // value = mantissa × 2^-shift
    const int shift = 1075 - (exponent == 0 ? 1 : exponent);
    const unsigned __int128 n =
        static_cast<unsigned __int128>(mantissa) * powers_of_ten[static_cast<std::size_t>(digits)];
    if (shift >= 100) return 0; // below 2^-7 after scaling
    const unsigned __int128 q = n >> shift;
    const unsigned __int128 rest = n - (q << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    const bool up = rest > half || (rest == half && (q & 1) != 0);
    return static_cast<std::uint64_t>(q) + (up ? 1 : 0);
}

} // namespace

namespace {

// The fast way with a constant number of digits, so that the divisions by
// powers of ten become multiplications.
template <int Digits>
void append_scaled(std::string& out, double value) {
    constexpr std::uint64_t p = powers_of_ten[Digits];
    const std::uint64_t n = scaled(value, Digits);
    const std::uint64_t whole = n / p;
    std::uint64_t fraction = n - whole * p;
    char buffer[max_fixed_chars];
    char* at = buffer;
    if (std::signbit(value) && n != 0) *at++ = '-';
    at = std::to_chars(at, buffer + sizeof buffer, whole).ptr;
    if constexpr (Digits > 0) {
        *at++ = '.';
        int i = Digits;
        for (; i >= 2; i -= 2) {
            const auto pair = static_cast<std::size_t>(fraction % 100) * 2;
            fraction /= 100;
            at[i - 2] = digit_pairs[pair];
            at[i - 1] = digit_pairs[pair + 1];
        }
        if (i == 1) at[0] = static_cast<char>('0' + fraction % 10);
        at += Digits;
    }
    out.append(buffer, at);
}

} // namespace

void append_fixed(std::string& out, double value, int digits) {
    // The fast way while the scaled value fits in 64 bits: coordinates of
    // any real page.
    const double magnitude = std::fabs(value);
    if (digits >= 0 && digits <= 12 && magnitude < fast_limits[static_cast<std::size_t>(digits)]) {
        switch (digits) {
        case 0: return append_scaled<0>(out, value);
        case 6: return append_scaled<6>(out, value);
        case 9: return append_scaled<9>(out, value);
        case 12: return append_scaled<12>(out, value);
        default: break;
        }
    }
    if (value == 0) value = 0;
    char buffer[max_fixed_chars + 320];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    out.append(buffer, r.ptr);
}

std::string fixed(double value, int digits) {
    std::string s;
    append_fixed(s, value, digits);
    return s;
}

// ---- Output ----

std::optional<std::string> PsDevice::take_error() {
    std::optional<std::string> e = std::move(error_);
    error_.reset();
    return e;
}

void PsDevice::fail(std::string_view message) {
    if (!error_) error_ = std::string(message);
}

std::size_t PsDevice::room() const {
    return out_.size() >= ps_output_cap ? 0 : ps_output_cap - out_.size();
}

void PsDevice::append_line(std::string_view line) {
    if (error_) return;
    if (line.size() + 1 > room()) {
        fail(ps_errors::output_cap);
        return;
    }
    const std::size_t at = out_.size();
    out_.resize(at + line.size() + 1);
    std::memcpy(out_.data() + at, line.data(), line.size());
    out_[at + line.size()] = '\n';
}

void PsDevice::append_line_unchecked(std::string_view line) {
    out_.insert(out_.end(), line.begin(), line.end());
    out_.push_back('\n');
}

std::optional<std::string> PsDevice::numbers(std::initializer_list<double> values) {
    return numbers(std::span<const double>(values.begin(), values.size()));
}

std::optional<std::string> PsDevice::numbers(std::span<const double> values) {
    std::string s;
    if (!append_numbers(s, values)) return std::nullopt;
    return s;
}

bool PsDevice::append_numbers(std::string& out, std::span<const double> values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        if (!std::isfinite(v) || std::fabs(v) > ps_max_coordinate) {
            fail(ps_errors::coordinates);
            return false;
        }
        if (i) out += ' ';
        append_fixed(out, v, ps_coordinate_digits);
    }
    return true;
}

void PsDevice::transform(const Matrix& m) {
    if (error_) return;
    const double values[] = {m.a, m.b, m.c, m.d, m.e, m.f};
    line_.assign("[");
    if (!append_numbers(line_, values)) return;
    line_ += "] concat";
    append_line(line_);
}

void PsDevice::path(const Path& path) {
    append_line("newpath");
    Point current{};
    Point start{};
    for (const graphics::PathElement& el : path.elements()) {
        if (error_) return;
        line_.clear();
        bool ok = true;
        switch (el.verb) {
        case graphics::PathVerb::Move: {
            const double v[] = {el.p[0].x, el.p[0].y};
            ok = append_numbers(line_, v);
            line_ += " moveto";
            current = start = el.p[0];
            break;
        }
        case graphics::PathVerb::Line: {
            const double v[] = {el.p[0].x, el.p[0].y};
            ok = append_numbers(line_, v);
            line_ += " lineto";
            current = el.p[0];
            break;
        }
        case graphics::PathVerb::Quad: {
            // The cubic with control points two thirds of the way from each
            // end towards the quadratic's control point.
            const Point q = el.p[0], p = el.p[1];
            const double v[] = {current.x + 2.0 / 3.0 * (q.x - current.x),
                                current.y + 2.0 / 3.0 * (q.y - current.y),
                                p.x + 2.0 / 3.0 * (q.x - p.x),
                                p.y + 2.0 / 3.0 * (q.y - p.y),
                                p.x,
                                p.y};
            ok = append_numbers(line_, v);
            line_ += " curveto";
            current = p;
            break;
        }
        case graphics::PathVerb::Cubic: {
            const double v[] = {el.p[0].x, el.p[0].y, el.p[1].x, el.p[1].y, el.p[2].x, el.p[2].y};
            ok = append_numbers(line_, v);
            line_ += " curveto";
            current = el.p[2];
            break;
        }
        case graphics::PathVerb::Close:
            line_ = "closepath";
            current = start;
            break;
        }
        if (!ok) return;
        append_line(line_);
    }
}

// ---- Device operations ----

void PsDevice::set_soft_mask(const interpreter::SharedSoftMask& mask) {
    if (error_) return;
    if (mask) fail(ps_errors::soft_mask);
}

void PsDevice::set_blend_mode(interpreter::BlendMode mode) {
    if (error_) return;
    if (mode != interpreter::BlendMode::Normal) fail(ps_errors::blend_mode);
}

bool PsDevice::color(const interpreter::Paint& paint) {
    if (paint.is_pattern()) {
        fail(ps_errors::pattern);
        return false;
    }
    const graphics::SharedColorSpace& space =
        paint.space ? paint.space : graphics::ColorSpace::device_gray();
    bool substituted = false;
    const graphics::Rgba c = space->to_rgba(paint.color(), paint.alpha, &substituted);
    if (substituted) graphics::thread_budgets().color_fallback = true;
    if (!in_unit(c.r) || !in_unit(c.g) || !in_unit(c.b) || !in_unit(c.a)) {
        fail(ps_errors::color_components);
        return false;
    }
    if (c.a != 1.0f) {
        fail(ps_errors::transparency);
        return false;
    }
    line_.clear();
    append_fixed(line_, c.r, ps_color_digits);
    line_ += ' ';
    append_fixed(line_, c.g, ps_color_digits);
    line_ += ' ';
    append_fixed(line_, c.b, ps_color_digits);
    line_ += " setrgbcolor";
    append_line(line_);
    return !error_;
}

void PsDevice::stroke_line(const interpreter::StrokeProps& props) {
    {
        // Only the checks: every value must be writable.
        std::vector<double> values{props.line_width, props.miter_limit, props.dash_phase};
        values.insert(values.end(), props.dash.begin(), props.dash.end());
        std::string unused;
        if (!append_numbers(unused, values)) return;
    }
    if (props.line_width < 0 || props.miter_limit < 1) {
        fail(ps_errors::stroke);
        return;
    }
    bool all_zero = true;
    for (const float d : props.dash) {
        if (d < 0) {
            fail(ps_errors::stroke);
            return;
        }
        if (d != 0) all_zero = false;
    }
    if (!props.dash.empty() && all_zero) {
        fail(ps_errors::zero_dash);
        return;
    }
    line_.clear();
    append_fixed(line_, props.line_width, ps_stroke_digits);
    line_ += " setlinewidth ";
    line_ += cap_code(props.line_cap);
    line_ += " setlinecap ";
    line_ += join_code(props.line_join);
    line_ += " setlinejoin ";
    append_fixed(line_, props.miter_limit, ps_stroke_digits);
    line_ += " setmiterlimit [";
    // A dash array this long strokes solid on the page renderer whatever the
    // path, and PostScript interpreters cannot even build it (the array's
    // entries go on the operand stack, which overflows): written solid, as
    // the page renderer draws it.
    const std::size_t entries = props.dash.size() * (props.dash.size() % 2 ? 2 : 1);
    if (static_cast<double>(entries) <= interpreter::max_dash_segments) {
        for (std::size_t i = 0; i < props.dash.size(); ++i) {
            if (i) line_ += ' ';
            append_fixed(line_, props.dash[i], ps_coordinate_digits);
        }
    }
    line_ += "] ";
    append_fixed(line_, props.dash_phase, ps_stroke_digits);
    line_ += " setdash stroke";
    append_line(line_);
}

void PsDevice::draw_path(const Path& path, const Matrix& transform, const interpreter::Paint& paint,
                         const interpreter::DrawMode& mode) {
    if (error_) return;
    // A Separation or DeviceN colour of the colourant None marks nothing:
    // nothing to write, and nothing transparent either.
    if (!paint.is_pattern() && paint.space && paint.space->paints_nothing()) return;
    append_line("gsave");
    this->transform(transform);
    if (error_ || !color(paint)) return;
    this->path(path);
    if (error_) return;
    if (mode.stroke) {
        stroke_line(mode.props);
    } else {
        append_line(mode.rule == interpreter::FillRule::EvenOdd ? "eofill" : "fill");
    }
    append_line("grestore");
}

void PsDevice::open_state() {
    append_line("gsave");
    if (!error_) ++open_states_;
}

void PsDevice::close_state() {
    if (error_ || open_states_ == 0) return;
    append_line("grestore");
    if (!error_) --open_states_;
}

void PsDevice::close_open_states() {
    while (!error_ && open_states_ > 0) close_state();
}

void PsDevice::push_clip_path(const Path& path, interpreter::FillRule rule) {
    if (error_) return;
    open_state();
    this->path(path);
    append_line(rule == interpreter::FillRule::EvenOdd ? "eoclip newpath" : "clip newpath");
}

void PsDevice::pop_clip_path() {
    close_state();
}

void PsDevice::push_transparency_group(float opacity, const interpreter::SharedSoftMask& mask,
                                       interpreter::BlendMode mode) {
    if (error_) return;
    if (opacity != 1.0f || mask || mode != interpreter::BlendMode::Normal) {
        fail(ps_errors::group);
        return;
    }
    open_state();
}

void PsDevice::pop_transparency_group() {
    close_state();
}

void PsDevice::draw_glyph(const graphics::Glyph& glyph, const Matrix& transform,
                          const Matrix& glyph_transform, const interpreter::Paint& paint,
                          const interpreter::GlyphDrawMode& mode) {
    if (error_) return;
    using Kind = interpreter::GlyphDrawMode::Kind;
    if (mode.kind == Kind::Invisible || mode.kind == Kind::ClipOnly) return;
    switch (glyph.kind()) {
    case graphics::Glyph::Kind::None: return;
    case graphics::Glyph::Kind::Type3:
        if (context_)
            interpreter::draw_type3_glyph(glyph, transform, glyph_transform, paint, *context_,
                                          *this);
        return;
    case graphics::Glyph::Kind::Outline: break;
    }
    const graphics::SharedOutline outline = outline_of(glyph);
    // A glyph without contours (a space) marks nothing.
    if (!outline || !outline->has_segments()) return;
    const Path shape = outline->transformed(glyph_transform);
    if (mode.kind == Kind::Stroke) {
        draw_path(shape, transform, paint, interpreter::DrawMode::stroked(mode.props));
    } else {
        draw_path(shape, transform, paint,
                  interpreter::DrawMode::fill(interpreter::FillRule::NonZero));
    }
}

graphics::SharedOutline PsDevice::outline_of(const graphics::Glyph& glyph) {
    const auto key = glyph.cache_key();
    if (const auto it = outlines_.find(key); it != outlines_.end()) return it->second;
    graphics::SharedOutline outline = glyph.outline();
    if (outlines_.size() >= ps_max_cached_outlines) outlines_.clear();
    outlines_.emplace(key, outline);
    return outline;
}

void PsDevice::draw_image(const interpreter::ImageDraw& draw, const Matrix& transform) {
    if (error_ || !draw.image) return;
    const interpreter::ImageXObject& image = *draw.image;
    if (static_cast<std::uint64_t>(image.width) * image.height > ps_max_image_pixels) {
        fail(ps_errors::image_pixels);
        return;
    }
    if (draw.kind == interpreter::ImageDraw::Kind::Stencil) {
        fail(ps_errors::stencil);
        return;
    }
    const std::optional<interpreter::DecodedRaster> raster =
        interpreter::decoded_raster(image, std::nullopt);
    if (!raster) {
        fail(ps_errors::image_decode);
        return;
    }
    if (raster->mask && std::any_of(raster->mask->data.begin(), raster->mask->data.end(),
                                    [](std::uint8_t v) { return v != 255; })) {
        fail(ps_errors::image_mask);
        return;
    }
    const std::uint64_t pixels = static_cast<std::uint64_t>(raster->width) * raster->height;
    const std::uint64_t channels = raster->is_luma ? 1 : 3;
    if (raster->width == 0 || raster->height == 0 || pixels > ps_max_image_pixels ||
        raster->data.size() != pixels * channels) {
        fail(ps_errors::image_data);
        return;
    }
    const std::uint64_t length = raster->data.size();
    if (length / ps_hex_bytes_per_line + 2 * length + 1024 > room()) {
        fail(ps_errors::image_output);
        return;
    }
    write_image(*raster, transform);
}

void PsDevice::write_image(const interpreter::DecodedRaster& raster, const Matrix& transform) {
    append_line("gsave");
    const double sx = raster.scale[0], sy = raster.scale[1];
    this->transform(Matrix{transform.a * sx, transform.b * sx, transform.c * sy, transform.d * sy,
                           transform.e, transform.f});
    append_line(raster.is_luma ? "/DeviceGray setcolorspace" : "/DeviceRGB setcolorspace");
    line_.assign("<< /ImageType 1 /Width ");
    line_ += std::to_string(raster.width);
    line_ += " /Height ";
    line_ += std::to_string(raster.height);
    line_ += " /BitsPerComponent 8 /ImageMatrix [1 0 0 1 0 0] /Decode [";
    line_ += raster.is_luma ? "0 1" : "0 1 0 1 0 1";
    line_ += "] /Interpolate ";
    line_ += raster.interpolate ? "true" : "false";
    line_ += " /DataSource currentfile /ASCIIHexDecode filter >> image";
    append_line(line_);
    if (error_) return;
    const base::ByteVector& data = raster.data;
    // Checked against the room as a whole before the first line.
    const std::size_t lines = (data.size() + ps_hex_bytes_per_line - 1) / ps_hex_bytes_per_line;
    if (data.size() * 2 + lines > room()) {
        fail(ps_errors::output_cap);
        return;
    }
    out_.reserve(out_.size() + data.size() * 2 + lines);
    for (std::size_t at = 0; at < data.size(); at += ps_hex_bytes_per_line) {
        const std::size_t end = std::min(data.size(), at + ps_hex_bytes_per_line);
        for (std::size_t i = at; i < end; ++i) {
            out_.push_back(static_cast<std::uint8_t>(hex_digits[data[i] >> 4]));
            out_.push_back(static_cast<std::uint8_t>(hex_digits[data[i] & 15]));
        }
        out_.push_back('\n');
    }
    append_line(">");
    append_line("grestore");
}

} // namespace quillery::render
