#include "raster/image_draw.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "cos/document.hpp"
#include "filters/filters.hpp"
#include "graphics/page.hpp"
#include "model/page_tree.hpp"
#include "raster/page_render.hpp"
#include "raster/renderer.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::raster {

using interpreter::InterpreterWarning;
namespace {

using graphics::Matrix;

// Collects the warnings of image drawing while it lives.
class Warnings {
public:
    Warnings() {
        base::log::set_sink([this](const base::log::Record& r) {
            if (r.target != renderer_log_target || r.level != base::log::Level::Warn) return;
            std::lock_guard lock(mutex_);
            messages_.emplace_back(r.message);
        });
    }
    ~Warnings() { base::log::set_sink({}); }
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(messages_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> messages_;
};

// ---- sizes and budgets ----

TEST(ImageDrawSize, SmallImageFlagDropsImagesUnderSixteenPixels) {
    const Matrix four_by_three{4, 0, 0, 3, 10, 10};
    const Matrix four_by_four{4, 0, 0, 4, 10, 10};
    EXPECT_FALSE(image_draw_size(1, 1, four_by_three, 100, 100, true));
    EXPECT_EQ(image_draw_size(1, 1, four_by_three, 100, 100, false), (std::pair{4u, 3u}));
    EXPECT_EQ(image_draw_size(1, 1, four_by_four, 100, 100, true), (std::pair{4u, 4u}));
    // A product past 32 bits counts as large.
    EXPECT_TRUE(image_draw_size(1, 1, Matrix{1e6, 0, 0, 1e6, 0, 0}, 100, 100, true));
}

TEST(ImageDrawSize, VisibilityUsesTheWidenedBox) {
    // Corners from −0.5 to 1.5, widened by 2: the right bound is e + 3.5.
    EXPECT_FALSE(image_draw_size(1, 1, Matrix{1, 0, 0, 1, -3.5, 10}, 100, 100, false));
    EXPECT_TRUE(image_draw_size(1, 1, Matrix{1, 0, 0, 1, -3.499, 10}, 100, 100, false));
    EXPECT_FALSE(image_draw_size(1, 1, Matrix{1, 0, 0, 1, 102.5, 10}, 100, 100, false));
    EXPECT_TRUE(image_draw_size(1, 1, Matrix{1, 0, 0, 1, 102.4, 10}, 100, 100, false));
    // A bound that is not finite skips the test (the transform check refuses).
    EXPECT_TRUE(image_draw_size(1, 1, Matrix{NAN, 0, 0, 1, 0, 0}, 100, 100, false));
}

TEST(ImageDrawBudget, FilterPlanBytes) {
    EXPECT_EQ(filter_plan_bytes(1000, 250), 40'320u);
    EXPECT_EQ(filter_plan_bytes(1000, 2000), 224'080u);
    EXPECT_EQ(filter_plan_bytes(10, 5), 800u);
    EXPECT_EQ(filter_plan_bytes(77, 77), 0u);
}

TEST(ImageDrawBudget, ResamplingByteLen) {
    const struct {
        std::uint64_t sw, sh, tw, th, n, len;
        bool check;
        bool fits;
        std::uint64_t out;
    } cases[] = {
        {1000, 1000, 250, 250, 1, 1'000'000, true, true, 62'500},
        {1000, 1000, 250, 250, 3, 2'999'999, true, false, 0}, // data length
        {10, 10, 5, 5, 2, 200, false, false, 0},              // two bytes a pixel
        {10, 10, 0, 5, 1, 100, false, false, 0},
        {10, 10, 65'536, 5, 1, 100, false, false, 0},
        {2'000'000, 1, 1'000'000 > 65'535 ? 32'767 : 0, 1, 1, 2'000'000, true, false, 32'767},
        {2'000'000, 1, 32'767, 1, 1, 2'000'000, false, true, 32'767}, // no budget check
        {16'384, 16'384, 32'767, 32'767, 4, 16'384ull * 16'384 * 4, true, false,
         32'767ull * 32'767 * 4}, // intermediate + copy over 2^30
    };
    for (const auto& c : cases) {
        const ResampleBudget b = resampling_byte_len(c.sw, c.sh, c.tw, c.th, c.n, c.len, c.check);
        EXPECT_EQ(b.fits, c.fits) << c.sw << "x" << c.sh << "->" << c.tw << "x" << c.th;
        EXPECT_EQ(b.output_len, c.out) << c.sw << "x" << c.sh << "->" << c.tw << "x" << c.th;
    }
}

TEST(ImageDrawBudget, MinifiedTargets) {
    EXPECT_FALSE(minified_target(Matrix{0.99999999, 0, 0, 0.99999999, 0, 0}, 100, 100));
    EXPECT_EQ(minified_target(Matrix{0.25, 0, 0, 0.25, 0, 0}, 1000, 1000), (std::pair{250u, 250u}));
    // Both axes take their device size, the enlarged one too.
    EXPECT_EQ(minified_target(Matrix{0.25, 0, 0, 2, 0, 0}, 1000, 1000), (std::pair{250u, 2000u}));
    EXPECT_EQ(minified_target(Matrix{0.5, 0, 0, 0.5, 0, 0}, 100'000, 10), (std::pair{32'767u, 5u}));
}

TEST(ImageDrawSnap, AxisAlignedMinifiedImagesLandOnWholePixels) {
    EXPECT_EQ(snap_minified_image(Matrix{0.25, 0, 0, 0.25, 10.4, 20.6}, 1000, 1000, 250, 250),
              (SnapRect{10, 21, 250, 250}));
    // Mirrored, rotated, or far from the target size: none.
    EXPECT_FALSE(snap_minified_image(Matrix{-0.25, 0, 0, 0.25, 300, 20}, 1000, 1000, 250, 250));
    EXPECT_FALSE(snap_minified_image(Matrix{0, 0.25, -0.25, 0, 300, 20}, 1000, 1000, 250, 250));
    EXPECT_FALSE(snap_minified_image(Matrix{0.25, 0, 0, 0.25, 0, 0}, 1000, 1000, 200, 250));
    EXPECT_FALSE(snap_minified_image(Matrix{0.25, 0, 0, 0.25, 2e6, 0}, 1000, 1000, 250, 250));
}

// ---- buffers ----

TEST(ImageDrawBuffers, ReservationsAndConversions) {
    EXPECT_TRUE(image_buffer(0));
    EXPECT_FALSE(image_buffer(std::uint64_t{1} << 62));
    EXPECT_FALSE(image_buffer(max_buffer_bytes + 1));
    EXPECT_EQ(premultiplied(255, 128), 128);
    EXPECT_EQ(premultiplied(100, 0), 0);
    EXPECT_EQ(premultiplied(200, 255), 200);
    const auto gray = to_premultiplied_rgba(base::ByteVector{7, 9}, PixelFormat::Gray, 2);
    EXPECT_EQ(*gray, (base::ByteVector{7, 7, 7, 255, 9, 9, 9, 255}));
    const auto straight =
        to_premultiplied_rgba(base::ByteVector{255, 100, 0, 128}, PixelFormat::Rgba, 1);
    EXPECT_EQ(*straight, (base::ByteVector{128, 50, 0, 128}));
    const auto merged = merge_alpha(base::ByteVector{5, 6}, 1, base::ByteVector{1, 2}, 2);
    EXPECT_EQ(*merged, (base::ByteVector{5, 5, 5, 1, 6, 6, 6, 2}));
}

TEST(ImageDrawBuffers, DirectNearestSamplesUnderTargetCentres) {
    const base::ByteVector color{10, 20, 30, 40};
    const base::ByteVector alpha{255, 255, 0, 128};
    const auto out = direct_nearest(color, 1, alpha, 4, 1, 2, 1);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, (base::ByteVector{20, 20, 20, 255, 20, 20, 20, 128}));
}

TEST(ImageDrawBuffers, GlyphPaddingAddsATransparentBorder) {
    Warnings warnings;
    const base::ByteVector image(16 * 16 * 4, 255);
    const auto padded = pad_for_glyph(image, 16, 16);
    ASSERT_TRUE(padded);
    ASSERT_EQ(padded->size(), 20u * 20 * 4);
    for (std::uint32_t y = 0; y < 20; ++y)
        for (std::uint32_t x = 0; x < 20; ++x) {
            const bool inside = x >= 2 && x < 18 && y >= 2 && y < 18;
            EXPECT_EQ((*padded)[(y * 20 + x) * 4 + 3], inside ? 255 : 0) << x << "," << y;
        }
    EXPECT_FALSE(pad_for_glyph({}, 65'532, 1));
    EXPECT_EQ(warnings.take(), std::vector<std::string>{"Image glyph padding exceeded its buffer "
                                                        "limit and the image was skipped"});
}

TEST(ImageDrawBuffers, ResizeImageDataResamplesOrFallsBack) {
    Warnings warnings;
    base::ByteVector src(1000 * 1000, 90);
    const Resized small = resize_image_data(ResampleFilter::CatmullRom, src, 1000, 1000, 250, 250,
                                            PixelFormat::Gray, true);
    EXPECT_EQ(small.width, 250u);
    EXPECT_EQ(small.height, 250u);
    EXPECT_EQ(small.bytes, base::ByteVector(250 * 250, 90));
    EXPECT_TRUE(warnings.take().empty());
    // The data length does not match: the source comes back.
    const Resized refused = resize_image_data(ResampleFilter::CatmullRom, base::ByteVector(99), 10,
                                              10, 5, 5, PixelFormat::Gray, true);
    EXPECT_EQ(refused.width, 10u);
    EXPECT_EQ(refused.bytes.size(), 99u);
    EXPECT_EQ(warnings.take(), std::vector<std::string>{"Image resampling failed or exceeded its "
                                                        "buffer limit; falling back to source "
                                                        "data"});
}

// ---- drawing on a renderer ----

struct Canvas {
    explicit Canvas(std::uint32_t w = 20, std::uint32_t h = 20, bool small = false)
        : renderer(w, h, nullptr, nullptr, std::nullopt, small) {}
    std::array<std::uint8_t, 4> at(const raster::Pixmap& p, std::uint32_t x, std::uint32_t y) {
        const std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * 4;
        return {p.data[i], p.data[i + 1], p.data[i + 2], p.data[i + 3]};
    }
    Renderer renderer;
};

using Px = std::array<std::uint8_t, 4>;

TEST(RendererImage, OpaqueRasterCoversItsRectangle) {
    Warnings warnings;
    Canvas c;
    c.renderer.canvas().set_transform(Matrix{5, 0, 0, 5, 0, 0});
    c.renderer.draw_image(
        ImageRaster{{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, 2, 2, false, false},
        std::nullopt);
    const raster::Pixmap p = c.renderer.finish();
    EXPECT_EQ(c.at(p, 2, 2), (Px{255, 0, 0, 255}));
    EXPECT_EQ(c.at(p, 7, 2), (Px{0, 255, 0, 255}));
    EXPECT_EQ(c.at(p, 2, 7), (Px{0, 0, 255, 255}));
    EXPECT_EQ(c.at(p, 7, 7), (Px{255, 255, 255, 255}));
    EXPECT_EQ(c.at(p, 12, 12), (Px{0, 0, 0, 0}));
    EXPECT_TRUE(warnings.take().empty());
}

TEST(RendererImage, RefusalsAreWarningsAndDrawNothing) {
    Warnings warnings;
    Canvas c;
    c.renderer.canvas().set_transform(Matrix{2, 0, 0, 2, 0, 0});
    c.renderer.draw_image(ImageRaster{base::ByteVector(99), 10, 10, true, false}, std::nullopt);
    c.renderer.draw_image(ImageRaster{base::ByteVector(100), 10, 10, true, false},
                          AlphaRaster{base::ByteVector(99), 10, 10, false});
    c.renderer.canvas().set_transform(Matrix{0, 0, 0, 2, 0, 0});
    c.renderer.draw_image(ImageRaster{base::ByteVector(100), 10, 10, true, false}, std::nullopt);
    EXPECT_EQ(warnings.take(),
              (std::vector<std::string>{
                  "Image has invalid or over-limit source dimensions/data and was skipped",
                  "Image has invalid or over-limit alpha dimensions/data and was skipped",
                  "Image has an invalid transform and was skipped"}));
    const raster::Pixmap p = c.renderer.finish();
    EXPECT_EQ(c.at(p, 5, 5), (Px{0, 0, 0, 0}));
}

TEST(RendererImage, OverBudgetSourceTooWideForTheBackendIsSkipped) {
    Warnings warnings;
    Canvas c;
    c.renderer.canvas().set_transform(Matrix{0.00001, 0, 0, 10, 0, 0});
    c.renderer.draw_image(ImageRaster{base::ByteVector(2'000'000, 50), 2'000'000, 1, true, true},
                          std::nullopt);
    EXPECT_EQ(warnings.take(),
              std::vector<std::string>{"Image resampling exceeded its buffer limit and the "
                                       "original resolution cannot fit the backend; image "
                                       "skipped"});
}

TEST(RendererImage, AlphaOfAnotherSizeGoesThroughAMaskLayer) {
    Warnings warnings;
    Canvas c;
    c.renderer.canvas().set_transform(Matrix{10, 0, 0, 10, 0, 0});
    // A 2 × 2 red image whose 1 × 2 alpha covers its top half only.
    c.renderer.draw_image(ImageRaster{base::ByteVector{255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0},
                                      2, 2, false, false},
                          AlphaRaster{{255, 0}, 1, 2, false});
    const raster::Pixmap p = c.renderer.finish();
    EXPECT_EQ(c.at(p, 5, 5), (Px{255, 0, 0, 255}));
    EXPECT_EQ(c.at(p, 15, 5), (Px{255, 0, 0, 255}));
    EXPECT_EQ(c.at(p, 5, 15), (Px{0, 0, 0, 0}));
    EXPECT_EQ(c.renderer.translucent_depth(), 0u);
    EXPECT_TRUE(warnings.take().empty());
}

TEST(RendererImage, MinifiedInterpolatedImageIsResampledAndSnapped) {
    Warnings warnings;
    Canvas c(40, 40);
    // 100 × 100 gray 200 drawn at 25 × 25 from (10.4, 5.6): snapped to
    // (10, 6), so columns 10 to 34 are covered exactly.
    c.renderer.canvas().set_transform(Matrix{0.25, 0, 0, 0.25, 10.4, 5.6});
    c.renderer.draw_image(ImageRaster{base::ByteVector(100 * 100, 200), 100, 100, true, true},
                          std::nullopt);
    const raster::Pixmap p = c.renderer.finish();
    EXPECT_EQ(c.at(p, 10, 6), (Px{200, 200, 200, 255}));
    EXPECT_EQ(c.at(p, 34, 30), (Px{200, 200, 200, 255}));
    EXPECT_EQ(c.at(p, 9, 6)[3], 0);
    EXPECT_EQ(c.at(p, 35, 6)[3], 0);
    EXPECT_EQ(c.at(p, 10, 31)[3], 0);
    EXPECT_TRUE(warnings.take().empty());
}

TEST(RendererImage, Type3GlyphImagesAreDrawnWithTheirPadding) {
    Canvas c;
    c.renderer.set_type3_glyph(true);
    c.renderer.canvas().set_transform(Matrix{1, 0, 0, 1, 2, 2});
    c.renderer.draw_image(ImageRaster{base::ByteVector(16 * 16, 100), 16, 16, true, false},
                          std::nullopt);
    const raster::Pixmap p = c.renderer.finish();
    EXPECT_EQ(c.at(p, 2, 2), (Px{100, 100, 100, 255}));
    EXPECT_EQ(c.at(p, 17, 17), (Px{100, 100, 100, 255}));
    EXPECT_EQ(c.at(p, 1, 1)[3], 0);
    EXPECT_EQ(c.at(p, 18, 18)[3], 0);
}

} // namespace
} // namespace quillery::raster

namespace quillery::raster {
namespace {

std::vector<std::uint8_t>
render_page(const std::string& content,
            const std::vector<std::pair<std::string, std::string>>& images,
            InterpreterSettings settings = {}) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string xobjects;
    for (std::size_t i = 0; i < images.size(); ++i)
        xobjects += "/Im" + std::to_string(i) + " " + std::to_string(10 + i) + " 0 R ";
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 40] /Resources << /XObject << " +
                      xobjects + ">> >> /Contents 4 0 R >>");
    pdf.stream(4, "", content);
    for (std::size_t i = 0; i < images.size(); ++i)
        pdf.stream(static_cast<std::uint32_t>(10 + i), "/Subtype /Image " + images[i].first,
                   images[i].second);
    pdf.trailer("/Root 1 0 R");
    const std::string file = pdf.build();
    auto doc = cos::Document::open(base::share(base::ByteVector(file.begin(), file.end())));
    EXPECT_TRUE(doc);
    const auto pages = model::pages(*doc);
    const graphics::PageView page(*doc, pages.at(0));
    RenderCache cache;
    std::vector<std::uint8_t> rgba(40 * 40 * 4);
    render_into(page, cache, settings, PageRasterSettings{}, rgba);
    return rgba;
}

Px pixel(const std::vector<std::uint8_t>& rgba, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * 40 + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

std::string flated(std::size_t size, char byte) {
    const std::string raw(size, byte);
    const auto z = filters::flate::encode_level(
        base::ByteSpan(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()), 9);
    return std::string(z.begin(), z.end());
}

// Images refused for their size leave a warning (to the sink or the log) and
// the rest of the page is drawn.
TEST(RendererImage, PageRendersOnAfterRefusedImages) {
    Warnings log;
    std::vector<InterpreterWarning> sink;
    InterpreterSettings settings;
    settings.warning_sink = std::make_shared<const interpreter::WarningSink>(
        [&sink](InterpreterWarning w) { sink.push_back(w); });
    const auto rgba = render_page(
        // Over the pixel limit (decoding refuses), then too wide to resample
        // or draw (drawing refuses), then a red square.
        "q 40 0 0 40 0 0 cm /Im0 Do Q q 1000000 0 0 40 0 0 cm /Im1 Do Q "
        "1 0 0 rg 10 10 20 20 re f",
        {{"/Width 20000 /Height 20000 /ColorSpace /DeviceGray /BitsPerComponent 8", "abc"},
         {"/Width 2000000 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Interpolate "
          "true /Filter /FlateDecode",
          flated(2'000'000, '\x10')}},
        settings);
    EXPECT_EQ(sink, std::vector<InterpreterWarning>{InterpreterWarning::ImageDecodeFailure});
    EXPECT_EQ(log.take(),
              std::vector<std::string>{"Image resampling exceeded its buffer limit and the "
                                       "original resolution cannot fit the backend; image "
                                       "skipped"});
    EXPECT_EQ(pixel(rgba, 20, 20), (Px{255, 0, 0, 255}));
    EXPECT_EQ(pixel(rgba, 2, 2), (Px{255, 255, 255, 255}));
}

TEST(RendererImage, SmallImageFlagDropsTinyImagesOfAPage) {
    const std::vector<std::pair<std::string, std::string>> images{
        {"/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", std::string(1, '\0')}};
    const std::string content = "q 4 0 0 3 10 10 cm /Im0 Do Q q 4 0 0 4 20 20 cm /Im0 Do Q";
    InterpreterSettings small;
    small.small_image_flag = true;
    const auto with_flag = render_page(content, images, small);
    const auto without = render_page(content, images);
    // Rows from the top: the 4 × 3 image covers y 27 to 29, the 4 × 4 one 16 to 19.
    EXPECT_EQ(pixel(with_flag, 11, 28), (Px{255, 255, 255, 255}));
    EXPECT_EQ(pixel(without, 11, 28), (Px{0, 0, 0, 255}));
    EXPECT_EQ(pixel(with_flag, 21, 18), (Px{0, 0, 0, 255}));
    EXPECT_EQ(pixel(without, 21, 18), (Px{0, 0, 0, 255}));
}

} // namespace
} // namespace quillery::raster
