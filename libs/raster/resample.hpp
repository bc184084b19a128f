// Resampling of 8-bit images (gray, RGB, RGBA) to another size with a
// separable filter: Catmull-Rom (support radius 2, widened by the reduction
// factor when minifying) or nearest neighbour. A plan is made once for a
// pair of sizes and reports the scratch bytes it needs; it then resamples
// into buffers the caller supplies (and reserved), reporting failure rather
// than allocating or aborting.
//
//   auto plan = ResamplePlan::make({w, h}, {tw, th}, 4, ResampleFilter::CatmullRom, true);
//   if (!plan || plan->scratch_bytes() > allowance) ... refuse ...
//   ByteVector out(plan->output_bytes()), scratch(plan->scratch_bytes());
//   if (!plan->resample(source, out, scratch)) ... fall back ...
//
// The alpha-aware RGBA plan premultiplies a copy of the source before
// filtering and divides the alpha out of the result, so that both sides
// hold straight alpha and transparent pixels lend no colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/bytes.hpp"

namespace quillery::raster {

enum class ResampleFilter : std::uint8_t { CatmullRom, Nearest };

struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const ImageSize&) const = default;
};

// Catmull-Rom's cubic (B = 0, C = 1/2) at distance x.
double catmull_rom(double x);

class ResamplePlan {
public:
    // None for a zero size, channels other than 1, 3 or 4, alpha-awareness
    // without 4 channels, or a plan whose tables cannot be had.
    static std::optional<ResamplePlan> make(ImageSize source, ImageSize target,
                                            std::size_t channels, ResampleFilter filter,
                                            bool alpha_aware);

    std::uint64_t output_bytes() const;
    std::uint64_t scratch_bytes() const { return scratch_; }

    // False when a buffer is too small (nothing sensible is written then).
    bool resample(base::ByteSpan source, std::span<std::uint8_t> output,
                  std::span<std::uint8_t> scratch) const;

    // Weights of one axis, for tests: per target sample its first source
    // index and `taps()` weights in 1/16384 (summing to 16384).
    struct Axis {
        std::uint32_t taps = 0;
        std::vector<std::uint32_t> first;
        std::vector<std::int16_t> weights;
    };
    const Axis& horizontal() const { return x_; }
    const Axis& vertical() const { return y_; }

private:
    ResamplePlan() = default;

    ImageSize source_;
    ImageSize target_;
    std::size_t channels_ = 0;
    ResampleFilter filter_ = ResampleFilter::Nearest;
    bool alpha_aware_ = false;
    Axis x_;
    Axis y_;
    std::uint64_t scratch_ = 0;
};

} // namespace quillery::raster
