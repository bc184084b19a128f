#include "raster/resample.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace quillery::raster {
namespace {

base::ByteVector run(const ResamplePlan& plan, const base::ByteVector& src) {
    base::ByteVector out(plan.output_bytes()), scratch(plan.scratch_bytes());
    EXPECT_TRUE(plan.resample(src, out, scratch));
    return out;
}

TEST(Resample, CatmullRomKernel) {
    EXPECT_DOUBLE_EQ(catmull_rom(0), 1);
    EXPECT_DOUBLE_EQ(catmull_rom(1), 0);
    EXPECT_DOUBLE_EQ(catmull_rom(-2), 0);
    EXPECT_DOUBLE_EQ(catmull_rom(0.5), 0.5625);
    EXPECT_DOUBLE_EQ(catmull_rom(1.5), -0.0625);
}

TEST(Resample, WeightsOfEveryTargetSampleSumToOne) {
    const struct {
        std::uint32_t src, dst;
    } cases[] = {{1000, 250}, {10, 5}, {5, 10}, {3, 1}, {1, 5}, {7, 3}, {2, 3}, {100000, 7}};
    for (const auto& c : cases) {
        auto plan =
            ResamplePlan::make({c.src, 1}, {c.dst, 1}, 1, ResampleFilter::CatmullRom, false);
        ASSERT_TRUE(plan) << c.src << "->" << c.dst;
        const auto& axis = plan->horizontal();
        ASSERT_EQ(axis.first.size(), c.dst);
        for (std::uint32_t i = 0; i < c.dst; ++i) {
            int sum = 0;
            for (std::uint32_t k = 0; k < axis.taps; ++k) sum += axis.weights[i * axis.taps + k];
            EXPECT_EQ(sum, 16384) << c.src << "->" << c.dst << " at " << i;
            EXPECT_LE(axis.first[i] + axis.taps, c.src);
        }
    }
}

TEST(Resample, ConstantImagesStayConstant) {
    for (const std::size_t n : {1u, 3u, 4u})
        for (const ResampleFilter f : {ResampleFilter::CatmullRom, ResampleFilter::Nearest})
            for (const ImageSize target : {ImageSize{5, 3}, ImageSize{40, 30}, ImageSize{10, 31}}) {
                const ImageSize source{10, 7};
                base::ByteVector src(source.width * source.height * n);
                for (std::size_t i = 0; i < src.size(); ++i)
                    src[i] = static_cast<std::uint8_t>(n == 4 && i % 4 == 3 ? 200 : 77 + i % n);
                auto plan = ResamplePlan::make(source, target, n, f, n == 4);
                ASSERT_TRUE(plan);
                const base::ByteVector out = run(*plan, src);
                for (std::size_t i = 0; i < out.size(); ++i)
                    ASSERT_EQ(out[i], n == 4 && i % 4 == 3 ? 200 : 77 + i % n)
                        << "n=" << n << " at " << i;
            }
}

TEST(Resample, NearestTakesThePixelUnderEachCentre) {
    auto plan = ResamplePlan::make({4, 1}, {2, 1}, 1, ResampleFilter::Nearest, false);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->scratch_bytes(), 0u);
    EXPECT_EQ(run(*plan, {10, 20, 30, 40}), (base::ByteVector{20, 40}));
    auto up = ResamplePlan::make({2, 1}, {4, 1}, 1, ResampleFilter::Nearest, false);
    EXPECT_EQ(run(*up, {10, 20}), (base::ByteVector{10, 10, 20, 20}));
}

TEST(Resample, ScratchOfEachPlan) {
    const struct {
        ImageSize target;
        std::size_t n;
        ResampleFilter f;
        bool alpha;
        std::uint64_t scratch;
    } cases[] = {
        {{250, 250}, 1, ResampleFilter::CatmullRom, false, 1000 * 250},
        {{250, 1000}, 3, ResampleFilter::CatmullRom, false, 0},
        {{1000, 250}, 3, ResampleFilter::CatmullRom, false, 0},
        {{250, 250}, 4, ResampleFilter::CatmullRom, true, 1000 * 1000 * 4 + 1000 * 250 * 4},
        {{1000, 250}, 4, ResampleFilter::CatmullRom, true, 1000 * 1000 * 4},
        {{250, 250}, 4, ResampleFilter::Nearest, true, 0},
    };
    for (const auto& c : cases) {
        auto plan = ResamplePlan::make({1000, 1000}, c.target, c.n, c.f, c.alpha);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->scratch_bytes(), c.scratch);
    }
}

TEST(Resample, RefusesBadRequestsAndShortBuffers) {
    EXPECT_FALSE(ResamplePlan::make({0, 1}, {1, 1}, 1, ResampleFilter::Nearest, false));
    EXPECT_FALSE(ResamplePlan::make({1, 1}, {1, 0}, 1, ResampleFilter::Nearest, false));
    EXPECT_FALSE(ResamplePlan::make({1, 1}, {2, 2}, 2, ResampleFilter::Nearest, false));
    EXPECT_FALSE(ResamplePlan::make({1, 1}, {2, 2}, 3, ResampleFilter::CatmullRom, true));
    auto plan = ResamplePlan::make({4, 4}, {2, 2}, 1, ResampleFilter::CatmullRom, false);
    ASSERT_TRUE(plan);
    base::ByteVector src(16), out(4), scratch(plan->scratch_bytes());
    EXPECT_FALSE(plan->resample(base::ByteSpan(src).first(15), out, scratch));
    EXPECT_FALSE(plan->resample(src, std::span(out).first(3), scratch));
    if (!scratch.empty()) {
        EXPECT_FALSE(plan->resample(src, out, std::span(scratch).first(1)));
    }
}

// A transparent red pixel beside an opaque blue one lends no red to their
// mixture.
TEST(Resample, AlphaAwarePlanKeepsTransparentColourOut) {
    const base::ByteVector src{255, 0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 0};
    auto plan = ResamplePlan::make({4, 1}, {2, 1}, 4, ResampleFilter::CatmullRom, true);
    ASSERT_TRUE(plan);
    const base::ByteVector out = run(*plan, src);
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(out[4 * p + 0], 0) << p;
        EXPECT_EQ(out[4 * p + 2], 255) << p;
        EXPECT_GT(out[4 * p + 3], 64) << p;
        EXPECT_LT(out[4 * p + 3], 192) << p;
    }
}

TEST(Resample, EnlargedRampKeepsItsEndsAndOrder) {
    base::ByteVector src(8);
    std::iota(src.begin(), src.end(), 0);
    for (auto& v : src) v = static_cast<std::uint8_t>(v * 30);
    auto plan = ResamplePlan::make({8, 1}, {32, 1}, 1, ResampleFilter::CatmullRom, false);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->horizontal().taps, 5u);
    const base::ByteVector out = run(*plan, src);
    EXPECT_EQ(out.front(), 0);
    EXPECT_NEAR(out.back(), 210, 3); // the cubic overshoots a little at the edge
    for (std::size_t i = 1; i < out.size(); ++i) EXPECT_LE(out[i - 1], out[i]) << i;
}

} // namespace
} // namespace quillery::raster
