#include "raster/resample.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

namespace quillery::raster {

namespace {

// The filter loops are the whole cost of resampling; GCC vectorizes them at
// -O2 only with the dynamic cost model (clang does so by default).
#if defined(__GNUC__) && !defined(__clang__)
#define QUILLERY_VECTORIZED __attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic")))
#else
#define QUILLERY_VECTORIZED
#endif

// Weights are fixed point with this many fraction bits.
constexpr int weight_bits = 14;
constexpr int weight_one = 1 << weight_bits;
// Catmull-Rom reaches two source samples each side at unit scale.
constexpr double catmull_rom_radius = 2.0;

std::uint8_t clamp_byte(std::int32_t fixed) {
    const std::int32_t v = (fixed + (weight_one / 2)) >> weight_bits;
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// The taps of one axis; false when its tables cannot be had.
bool plan_axis(std::uint32_t src, std::uint32_t dst, ResampleFilter filter,
               ResamplePlan::Axis& axis) {
    try {
        axis.first.resize(dst);
        if (filter == ResampleFilter::Nearest) {
            axis.taps = 1;
            axis.weights.assign(dst, static_cast<std::int16_t>(weight_one));
            for (std::uint32_t i = 0; i < dst; ++i)
                axis.first[i] =
                    static_cast<std::uint32_t>((2 * static_cast<std::uint64_t>(i) + 1) * src /
                                               (2 * static_cast<std::uint64_t>(dst)));
            return true;
        }
        const double scale = static_cast<double>(src) / dst;
        const double stretch = std::max(scale, 1.0);
        const double support = catmull_rom_radius * stretch;
        const auto taps = static_cast<std::uint32_t>(
            std::min<double>(std::ceil(2 * support) + 1, static_cast<double>(src)));
        axis.taps = taps;
        axis.weights.assign(static_cast<std::size_t>(dst) * taps, 0);
        std::vector<double> w(taps);
        for (std::uint32_t i = 0; i < dst; ++i) {
            const double center = (i + 0.5) * scale - 0.5;
            const auto left = static_cast<std::int64_t>(std::floor(center - support)) + 1;
            // Edge samples repeat: indices outside the source fold onto its
            // first and last samples; the window of taps stays inside it.
            std::int64_t first = std::clamp<std::int64_t>(left, 0, src - 1);
            if (first + taps > src)
                first = std::max<std::int64_t>(0, static_cast<std::int64_t>(src) - taps);
            std::fill(w.begin(), w.end(), 0.0);
            double sum = 0;
            const auto right = static_cast<std::int64_t>(std::ceil(center + support)) - 1;
            for (std::int64_t j = left; j <= right; ++j) {
                const double weight = catmull_rom((j - center) / stretch);
                if (weight == 0) continue;
                const std::int64_t at = std::clamp<std::int64_t>(j, 0, src - 1) - first;
                if (at < 0 || at >= static_cast<std::int64_t>(taps)) continue;
                w[static_cast<std::size_t>(at)] += weight;
                sum += weight;
            }
            axis.first[i] = static_cast<std::uint32_t>(first);
            std::int16_t* out = axis.weights.data() + static_cast<std::size_t>(i) * taps;
            if (sum == 0) {
                out[std::clamp<std::int64_t>(static_cast<std::int64_t>(std::lround(center)), 0,
                                             src - 1) -
                    first] = weight_one;
                continue;
            }
            std::int32_t total = 0;
            std::uint32_t largest = 0;
            for (std::uint32_t k = 0; k < taps; ++k) {
                out[k] = static_cast<std::int16_t>(std::lround(w[k] / sum * weight_one));
                total += out[k];
                if (std::abs(w[k]) > std::abs(w[largest])) largest = k;
            }
            // Rounding leaves the sum off by a little: the largest tap takes it.
            out[largest] = static_cast<std::int16_t>(out[largest] + (weight_one - total));
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

// Vertical pass: `rows` of `row_len` bytes filtered into dst rows.
QUILLERY_VECTORIZED void filter_vertical(const std::uint8_t* src, std::size_t row_len,
                                         const ResamplePlan::Axis& axis, std::uint32_t dst_rows,
                                         std::uint8_t* dst, std::vector<std::int32_t>& acc) {
    acc.resize(row_len);
    for (std::uint32_t y = 0; y < dst_rows; ++y) {
        std::fill(acc.begin(), acc.end(), 0);
        const std::int16_t* w = axis.weights.data() + static_cast<std::size_t>(y) * axis.taps;
        for (std::uint32_t k = 0; k < axis.taps; ++k) {
            if (w[k] == 0) continue;
            const std::int32_t weight = w[k];
            const std::uint8_t* row = src + (static_cast<std::size_t>(axis.first[y]) + k) * row_len;
            for (std::size_t i = 0; i < row_len; ++i) acc[i] += weight * row[i];
        }
        std::uint8_t* out = dst + static_cast<std::size_t>(y) * row_len;
        for (std::size_t i = 0; i < row_len; ++i) out[i] = clamp_byte(acc[i]);
    }
}

// Horizontal pass over `rows` rows of N channels.
template <std::size_t N>
QUILLERY_VECTORIZED void filter_rows(const std::uint8_t* src, std::uint32_t src_width,
                                     const ResamplePlan::Axis& axis, std::uint32_t dst_width,
                                     std::uint32_t rows, std::uint8_t* dst) {
    const std::size_t src_row = static_cast<std::size_t>(src_width) * N;
    const std::size_t dst_row = static_cast<std::size_t>(dst_width) * N;
    const std::uint32_t taps = axis.taps;
    for (std::uint32_t y = 0; y < rows; ++y) {
        const std::uint8_t* in = src + y * src_row;
        std::uint8_t* out = dst + y * dst_row;
        for (std::uint32_t x = 0; x < dst_width; ++x) {
            const std::int16_t* w = axis.weights.data() + static_cast<std::size_t>(x) * taps;
            const std::uint8_t* p = in + static_cast<std::size_t>(axis.first[x]) * N;
            std::int32_t acc[N] = {};
            for (std::uint32_t k = 0; k < taps; ++k)
                for (std::size_t c = 0; c < N; ++c) acc[c] += w[k] * p[k * N + c];
            for (std::size_t c = 0; c < N; ++c) out[x * N + c] = clamp_byte(acc[c]);
        }
    }
}

void filter_horizontal(const std::uint8_t* src, std::uint32_t src_width, std::size_t channels,
                       const ResamplePlan::Axis& axis, std::uint32_t dst_width, std::uint32_t rows,
                       std::uint8_t* dst) {
    switch (channels) {
    case 1: filter_rows<1>(src, src_width, axis, dst_width, rows, dst); break;
    case 3: filter_rows<3>(src, src_width, axis, dst_width, rows, dst); break;
    default: filter_rows<4>(src, src_width, axis, dst_width, rows, dst); break;
    }
}

void premultiply(const std::uint8_t* src, std::size_t pixels, std::uint8_t* dst) {
    for (std::size_t p = 0; p < pixels; ++p) {
        const unsigned a = src[4 * p + 3];
        for (int c = 0; c < 3; ++c)
            dst[4 * p + c] = static_cast<std::uint8_t>((src[4 * p + c] * a + 127) / 255);
        dst[4 * p + 3] = static_cast<std::uint8_t>(a);
    }
}

void unpremultiply(std::uint8_t* data, std::size_t pixels) {
    // ceil(2^32 / a): (n × m) >> 32 is n / a exactly for the n below 2^16
    // that occur here, without a division per channel.
    static constexpr auto inverse = [] {
        std::array<std::uint64_t, 256> m{};
        for (std::uint64_t a = 1; a < 256; ++a) m[a] = ((std::uint64_t{1} << 32) + a - 1) / a;
        return m;
    }();
    for (std::size_t p = 0; p < pixels; ++p) {
        std::uint8_t* px = data + 4 * p;
        const unsigned a = px[3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) {
            const std::uint64_t v = std::min<unsigned>(px[c], a);
            px[c] = a == 0 ? 0 : static_cast<std::uint8_t>(((v * 255 + a / 2) * inverse[a]) >> 32);
        }
    }
}

} // namespace

double catmull_rom(double x) {
    x = std::abs(x);
    if (x < 1) return (1.5 * x - 2.5) * x * x + 1;
    if (x < 2) return ((-0.5 * x + 2.5) * x - 4) * x + 2;
    return 0;
}

std::optional<ResamplePlan> ResamplePlan::make(ImageSize source, ImageSize target,
                                               std::size_t channels, ResampleFilter filter,
                                               bool alpha_aware) {
    if (source.width == 0 || source.height == 0 || target.width == 0 || target.height == 0)
        return std::nullopt;
    if (channels != 1 && channels != 3 && channels != 4) return std::nullopt;
    if (alpha_aware && channels != 4) return std::nullopt;
    ResamplePlan plan;
    plan.source_ = source;
    plan.target_ = target;
    plan.channels_ = channels;
    plan.filter_ = filter;
    // Nearest neighbour mixes no pixels: straight alpha stays right as it is.
    plan.alpha_aware_ = alpha_aware && filter == ResampleFilter::CatmullRom;
    const bool width_changes = source.width != target.width;
    const bool height_changes = source.height != target.height;
    if (width_changes && !plan_axis(source.width, target.width, filter, plan.x_))
        return std::nullopt;
    if (height_changes && !plan_axis(source.height, target.height, filter, plan.y_))
        return std::nullopt;
    if (filter == ResampleFilter::CatmullRom) {
        if (plan.alpha_aware_ && (width_changes || height_changes))
            plan.scratch_ += static_cast<std::uint64_t>(source.width) * source.height * 4;
        if (width_changes && height_changes)
            plan.scratch_ += static_cast<std::uint64_t>(source.width) * target.height * channels;
    }
    return plan;
}

std::uint64_t ResamplePlan::output_bytes() const {
    return static_cast<std::uint64_t>(target_.width) * target_.height * channels_;
}

bool ResamplePlan::resample(base::ByteSpan source, std::span<std::uint8_t> output,
                            std::span<std::uint8_t> scratch) const {
    const std::uint64_t in_bytes =
        static_cast<std::uint64_t>(source_.width) * source_.height * channels_;
    if (source.size() < in_bytes || output.size() < output_bytes() || scratch.size() < scratch_)
        return false;
    const bool width_changes = source_.width != target_.width;
    const bool height_changes = source_.height != target_.height;
    if (!width_changes && !height_changes) {
        std::memcpy(output.data(), source.data(), in_bytes);
        return true;
    }
    if (filter_ == ResampleFilter::Nearest) {
        const std::size_t n = channels_;
        for (std::uint32_t y = 0; y < target_.height; ++y) {
            const std::uint32_t sy = height_changes ? y_.first[y] : y;
            const std::uint8_t* row =
                source.data() + static_cast<std::size_t>(sy) * source_.width * n;
            std::uint8_t* out = output.data() + static_cast<std::size_t>(y) * target_.width * n;
            if (!width_changes) {
                std::memcpy(out, row, static_cast<std::size_t>(target_.width) * n);
                continue;
            }
            for (std::uint32_t x = 0; x < target_.width; ++x)
                std::memcpy(out + x * n, row + static_cast<std::size_t>(x_.first[x]) * n, n);
        }
        return true;
    }
    try {
        const std::uint8_t* src = source.data();
        std::uint8_t* free_scratch = scratch.data();
        if (alpha_aware_) {
            premultiply(src, static_cast<std::size_t>(source_.width) * source_.height,
                        free_scratch);
            src = free_scratch;
            free_scratch += static_cast<std::size_t>(source_.width) * source_.height * 4;
        }
        std::vector<std::int32_t> acc;
        const std::size_t src_row = static_cast<std::size_t>(source_.width) * channels_;
        if (height_changes && width_changes) {
            filter_vertical(src, src_row, y_, target_.height, free_scratch, acc);
            filter_horizontal(free_scratch, source_.width, channels_, x_, target_.width,
                              target_.height, output.data());
        } else if (height_changes) {
            filter_vertical(src, src_row, y_, target_.height, output.data(), acc);
        } else {
            filter_horizontal(src, source_.width, channels_, x_, target_.width, target_.height,
                              output.data());
        }
        if (alpha_aware_)
            unpremultiply(output.data(), static_cast<std::size_t>(target_.width) * target_.height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace quillery::raster
