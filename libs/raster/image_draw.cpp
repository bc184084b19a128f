#include "raster/image_draw.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "base/log.hpp"

namespace quillery::raster {

namespace {

std::optional<base::ByteVector> zeroed(std::uint64_t count) {
    auto buffer = image_buffer(count);
    if (!buffer) return std::nullopt;
    buffer->resize(static_cast<std::size_t>(count));
    return buffer;
}

double round_half_away(double v) {
    return std::round(v);
}

} // namespace

void warn_image(std::string_view message) {
    base::log::warn(renderer_log_target, "{}", message);
}

double column_x(const graphics::Matrix& m) {
    return std::hypot(m.a, m.b);
}

double column_y(const graphics::Matrix& m) {
    return std::hypot(m.c, m.d);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>>
image_draw_size(std::uint32_t width, std::uint32_t height, const graphics::Matrix& t,
                std::uint32_t canvas_width, std::uint32_t canvas_height, bool small_image_flag) {
    const double x0 = -0.5, y0 = -0.5, x1 = width + 0.5, y1 = height + 0.5;
    const std::array<std::pair<double, double>, 4> corners{
        {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}};
    double left = std::numeric_limits<double>::infinity(), top = left;
    double right = -left, bottom = -left;
    bool finite = true;
    for (const auto& [x, y] : corners) {
        const double dx = t.a * x + t.c * y + t.e;
        const double dy = t.b * x + t.d * y + t.f;
        if (!std::isfinite(dx) || !std::isfinite(dy)) finite = false;
        left = std::min(left, dx);
        right = std::max(right, dx);
        top = std::min(top, dy);
        bottom = std::max(bottom, dy);
    }
    left -= 2, top -= 2, right += 2, bottom += 2;
    if (finite && !(right > 0 && bottom > 0 && left < canvas_width && top < canvas_height))
        return std::nullopt;
    auto device_side = [](double v) -> std::uint32_t {
        const double c = std::ceil(v);
        if (!(c > 0)) return 0; // NaN and negatives
        if (c >= 4294967295.0) return 4294967295u;
        return static_cast<std::uint32_t>(c);
    };
    const std::uint32_t w = device_side(width * column_x(t));
    const std::uint32_t h = device_side(height * column_y(t));
    if (small_image_flag) {
        const std::uint64_t area = static_cast<std::uint64_t>(w) * h;
        if (area <= 0xFFFFFFFFull && area < small_image_pixels) return std::nullopt;
    }
    return std::pair{w, h};
}

std::uint64_t filter_plan_bytes(std::uint64_t s, std::uint64_t d) {
    if (s == d || d == 0) return 0;
    const std::uint32_t four_s = static_cast<std::uint32_t>(4 * s); // 32-bit, as planned
    const std::uint64_t taps = std::max<std::uint64_t>(4, (four_s + d - 1) / d);
    return d * ((2 * taps + 62) / 64 * 64 + 4 * taps + 32) + 20 * taps;
}

ResampleBudget resampling_byte_len(std::uint64_t sw, std::uint64_t sh, std::uint64_t tw,
                                   std::uint64_t th, std::uint64_t n, std::uint64_t data_len,
                                   bool check_budget) {
    if (n == 2 || tw > max_backend_side || th > max_backend_side || tw == 0 || th == 0 ||
        (sh != 0 && sw > max_buffer_pixels / sh) || sw * sh > max_buffer_pixels ||
        data_len != n * sw * sh)
        return {};
    ResampleBudget out{tw * th <= max_buffer_pixels, n * tw * th};
    if (!check_budget || !out.fits) return out;
    if (sw != tw || sh != th) {
        const std::uint64_t premultiplied = n == 4 ? sw * sh * 4 : 0;
        std::uint64_t intermediate = 0;
        if (sw != tw && sh != th) {
            const std::uint64_t rows = std::max<std::uint64_t>(th, 4);
            if (sw * rows > max_buffer_pixels) return {false, out.output_len};
            intermediate = sw * rows * n;
        }
        if (intermediate + premultiplied > max_resample_scratch || th * sw > max_buffer_pixels)
            return {false, out.output_len};
    }
    if (sw > max_resample_source_side || sh > max_resample_source_side)
        return {false, out.output_len};
    const std::uint64_t plans =
        (sw == tw ? 0 : filter_plan_bytes(sw, tw)) + filter_plan_bytes(sh, th);
    out.fits = plans <= max_filter_plan_bytes;
    return out;
}

std::optional<SnapRect> snap_minified_image(const graphics::Matrix& t, std::uint32_t sw,
                                            std::uint32_t sh, std::uint32_t tw, std::uint32_t th) {
    const double tol = 0.0001 * std::max(std::abs(t.a), std::abs(t.d));
    if (!(std::abs(t.b) <= tol && std::abs(t.c) <= tol && t.a > 0 && t.d > 0)) return std::nullopt;
    const double x0 = round_half_away(t.e);
    const double x1 = round_half_away(t.a * sw + t.e);
    const double y0 = round_half_away(t.f);
    const double y1 = round_half_away(t.d * sh + t.f);
    constexpr double far = 1'000'000;
    if (!(x1 - x0 >= 1 && std::abs(x0) < far && std::abs(x1) < far)) return std::nullopt;
    if (!(y1 - y0 >= 1 && std::abs(y0) < far && std::abs(y1) < far)) return std::nullopt;
    const auto w = static_cast<std::uint32_t>(x1 - x0);
    const auto h = static_cast<std::uint32_t>(y1 - y0);
    const auto off = [](std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; };
    if (off(w, tw) > 1 || off(h, th) > 1) return std::nullopt;
    return SnapRect{x0, y0, w, h};
}

std::optional<base::ByteVector> image_buffer(std::uint64_t count) {
    base::ByteVector buffer;
    if (count == 0) return buffer;
    if (count > max_buffer_bytes || count > buffer.max_size()) return std::nullopt;
    try {
        buffer.reserve(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
    return buffer;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>>
minified_target(const graphics::Matrix& t, std::uint32_t width, std::uint32_t height) {
    const double sx = column_x(t), sy = column_y(t);
    if (!(sx < minified_below || sy < minified_below)) return std::nullopt;
    auto side = [](double s, std::uint32_t n) {
        const float v = std::ceil(static_cast<float>(s) * static_cast<float>(n));
        if (!(v >= 1)) return std::uint32_t{1};
        if (v >= static_cast<float>(max_target_side)) return max_target_side;
        return static_cast<std::uint32_t>(v);
    };
    return std::pair{side(sx, width), side(sy, height)};
}

std::uint8_t premultiplied(std::uint8_t c, std::uint8_t a) {
    const float v =
        (static_cast<float>(c) / 255.0f) * (static_cast<float>(a) / 255.0f) * 255.0f + 0.5f;
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

std::optional<base::ByteVector> direct_nearest(base::ByteSpan color, std::size_t color_n,
                                               base::ByteSpan alpha, std::uint32_t w,
                                               std::uint32_t h, std::uint32_t tw,
                                               std::uint32_t th) {
    auto out = image_buffer(static_cast<std::uint64_t>(tw) * th * 4);
    if (!out || tw == 0 || th == 0) return std::nullopt;
    const std::uint64_t step_x = (static_cast<std::uint64_t>(w) << 32) / tw;
    const std::uint64_t step_y = (static_cast<std::uint64_t>(h) << 32) / th;
    for (std::uint32_t y = 0; y < th; ++y) {
        const std::uint64_t sy = (y * step_y + step_y / 2) >> 32;
        for (std::uint32_t x = 0; x < tw; ++x) {
            const std::uint64_t sx = (x * step_x + step_x / 2) >> 32;
            const std::uint64_t p = sy * w + sx;
            const std::uint8_t a = alpha[p];
            const std::uint8_t* c = color.data() + p * color_n;
            const std::uint8_t r = c[0], g = color_n == 1 ? c[0] : c[1],
                               b = color_n == 1 ? c[0] : c[2];
            out->push_back(premultiplied(r, a));
            out->push_back(premultiplied(g, a));
            out->push_back(premultiplied(b, a));
            out->push_back(a);
        }
    }
    return out;
}

std::optional<base::ByteVector> merge_alpha(base::ByteSpan color, std::size_t color_n,
                                            base::ByteSpan alpha, std::uint64_t pixels) {
    auto out = zeroed(pixels * 4);
    if (!out) return std::nullopt;
    std::uint8_t* o = out->data();
    for (std::uint64_t p = 0; p < pixels; ++p) {
        const std::uint8_t* c = color.data() + p * color_n;
        o[4 * p + 0] = c[0];
        o[4 * p + 1] = color_n == 1 ? c[0] : c[1];
        o[4 * p + 2] = color_n == 1 ? c[0] : c[2];
        o[4 * p + 3] = alpha[p];
    }
    return out;
}

std::optional<base::ByteVector> to_premultiplied_rgba(base::ByteSpan bytes, PixelFormat format,
                                                      std::uint64_t pixels) {
    auto out = zeroed(pixels * 4);
    if (!out) return std::nullopt;
    std::uint8_t* o = out->data();
    const std::uint8_t* in = bytes.data();
    switch (format) {
    case PixelFormat::Gray:
        for (std::uint64_t p = 0; p < pixels; ++p) {
            o[4 * p] = o[4 * p + 1] = o[4 * p + 2] = in[p];
            o[4 * p + 3] = 255;
        }
        break;
    case PixelFormat::Rgb:
        for (std::uint64_t p = 0; p < pixels; ++p) {
            o[4 * p] = in[3 * p];
            o[4 * p + 1] = in[3 * p + 1];
            o[4 * p + 2] = in[3 * p + 2];
            o[4 * p + 3] = 255;
        }
        break;
    case PixelFormat::Rgba:
        for (std::uint64_t p = 0; p < pixels; ++p) {
            const std::uint8_t a = in[4 * p + 3];
            o[4 * p] = premultiplied(in[4 * p], a);
            o[4 * p + 1] = premultiplied(in[4 * p + 1], a);
            o[4 * p + 2] = premultiplied(in[4 * p + 2], a);
            o[4 * p + 3] = a;
        }
        break;
    }
    return out;
}

std::optional<base::ByteVector> pad_for_glyph(base::ByteSpan rgba, std::uint32_t w,
                                              std::uint32_t h) {
    const std::uint64_t pw = static_cast<std::uint64_t>(w) + 2 * glyph_padding;
    const std::uint64_t ph = static_cast<std::uint64_t>(h) + 2 * glyph_padding;
    if (pw > max_backend_side || ph > max_backend_side || pw * ph > max_buffer_pixels) {
        warn_image("Image glyph padding exceeded its buffer limit and the image was skipped");
        return std::nullopt;
    }
    auto out = zeroed(pw * ph * 4);
    if (!out) {
        warn_image("Image glyph padding could not be allocated and the image was skipped");
        return std::nullopt;
    }
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    for (std::uint32_t y = 0; y < h; ++y)
        std::copy_n(rgba.data() + y * row, row,
                    out->data() + ((y + glyph_padding) * pw + glyph_padding) * 4);
    return out;
}

Resized resize_image_data(ResampleFilter interpolating, base::ByteVector bytes, std::uint32_t w,
                          std::uint32_t h, std::uint32_t tw, std::uint32_t th, PixelFormat format,
                          bool interpolate) {
    const std::size_t n = bytes_per_pixel(format);
    const ResampleFilter filter = interpolate ? interpolating : ResampleFilter::Nearest;
    auto fail = [&]() {
        warn_image(
            "Image resampling failed or exceeded its buffer limit; falling back to source data");
        return Resized{std::move(bytes), w, h};
    };
    if (!resampling_byte_len(w, h, tw, th, n, bytes.size(), interpolate).fits) return fail();
    const bool alpha_aware = format == PixelFormat::Rgba;
    auto plan = raster::ResamplePlan::make({w, h}, {tw, th}, n, filter, alpha_aware);
    if (!plan) return fail();
    // The scratch the budget allows this resampling.
    std::uint64_t allowance = 0;
    const bool both = w != tw && h != th;
    const std::uint64_t rows = std::max<std::uint32_t>(th, 4);
    if (interpolate && filter == ResampleFilter::CatmullRom) {
        if (format != PixelFormat::Rgba) {
            if (both) {
                if (static_cast<std::uint64_t>(w) * rows > max_buffer_pixels) return fail();
                allowance = static_cast<std::uint64_t>(w) * rows * n;
            }
        } else if (w != tw || h != th) {
            if (static_cast<std::uint64_t>(w) * h > max_buffer_pixels) return fail();
            allowance = static_cast<std::uint64_t>(w) * h * 4;
            if (both) {
                if (static_cast<std::uint64_t>(w) * rows > max_buffer_pixels) return fail();
                allowance += static_cast<std::uint64_t>(w) * rows * 4;
            }
            if (allowance > max_resample_scratch) return fail();
        }
    }
    if (plan->scratch_bytes() > allowance) return fail();
    auto output = zeroed(plan->output_bytes());
    auto scratch = zeroed(plan->scratch_bytes());
    if (!output || !scratch) return fail();
    if (!plan->resample(bytes, *output, *scratch)) return fail();
    return Resized{std::move(*output), tw, th};
}

} // namespace quillery::raster
