#include "engine/support.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "cos/incremental.hpp"
#include "engine/test_documents.hpp"

namespace quillery::engine {
namespace {

TEST(Support, FitPicture) {
    EXPECT_EQ(fit_picture({0, 0, 100, 50}, 10, 10), (Rect{25, 0, 75, 50}));
    EXPECT_EQ(fit_picture({100, 50, 0, 0}, 20, 10), (Rect{0, 0, 100, 50})); // normalised, exact fit
    EXPECT_EQ(fit_picture({0, 0, 100, 50}, 0, 10), (Rect{0, 0, 100, 50}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Rect odd = fit_picture({nan, 0, 1, 1}, 1, 1);
    EXPECT_TRUE(std::isnan(odd.x0));
}

TEST(Support, ImageContentType) {
    auto type = [](std::string bytes) { return image_content_type(base::as_span(bytes)); };
    EXPECT_EQ(type("\xFF\xD8\xFF\xE0rest"), "image/jpeg");
    EXPECT_EQ(type("\x89PNG\r\n\x1A\n"), "image/png");
    EXPECT_EQ(type("GIF89a"), "image/gif");
    EXPECT_EQ(type("BMxx"), "image/bmp");
    EXPECT_EQ(type(std::string("II*\0", 4)), "image/tiff");
    EXPECT_FALSE(type("%PDF-1.7"));
    EXPECT_FALSE(type(""));
}

TEST(Support, NudgeOffsets) {
    std::vector<render::inspect::PageInfo> pages(1);
    pages[0].box = {0, 0, 200, 400};
    pages[0].width = 400; // rotated by 90: displayed width is the box height
    pages[0].height = 200;
    pages[0].rotation = 90;
    auto moved = object_move_offset(pages, 0, 10, 0);
    ASSERT_TRUE(moved);
    EXPECT_DOUBLE_EQ((*moved)[0], 0);
    EXPECT_DOUBLE_EQ((*moved)[1], -10.0 / 400 * 400);
    EXPECT_EQ(object_move_offset(pages, 1, 1, 1).error(), "the page no longer exists");
    EXPECT_EQ(object_move_offset(pages, 0, std::numeric_limits<double>::infinity(), 0).error(),
              "the move must be finite and non-zero");
}

TEST(Support, DefaultLayerStateFollowsTheVisibleLayers) {
    const std::string file = test::pages_pdf(
        1, "/OCProperties << /OCGs [100 0 R 101 0 R] /D << /OFF [101 0 R] >> >>",
        {"<< /Type /OCG /Name (A) >>", "<< /Type /OCG /Name (B) >>"});
    auto store = cos::Document::open(test::share(file));
    ASSERT_TRUE(store);
    std::vector<render::inspect::Layer> layers{{{100, 0}, "A", false}, {{101, 0}, "B", true}};
    set_default_layer_state(*store, layers);
    auto written = cos::write_incremental(*store, cos::WriteOptions{});
    ASSERT_TRUE(written);
    auto info = render::inspect::inspect(base::share(std::move(*written)), nullptr);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->layers.size(), 2u);
    EXPECT_FALSE(info->layers[0].visible);
    EXPECT_TRUE(info->layers[1].visible);
}

TEST(Support, DisplayBytesForPlainFilesAreTheBytes) {
    const auto bytes = test::share(test::pages_pdf(1));
    EXPECT_EQ(display_bytes_for(bytes, std::nullopt), bytes);
    const auto junk = test::share("junk");
    EXPECT_EQ(display_bytes_for(junk, std::nullopt), junk);
}

} // namespace
} // namespace quillery::engine

namespace quillery::engine {
namespace {

TEST(Inspection, ListsFontsOnceAndReadsPagesAndComments) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Rotate 90 /Annots [7 0 R] >>")
        .object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Font << /A 5 0 R /T3 8 0 R >> >> >>")
        .object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        .object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>")
        .object(7, "<< /Type /Annot /Subtype /Redact /Rect [0 0 10 10] >>")
        .object(8, "<< /Type /Font /Subtype /Type3 >>")
        .trailer("/Root 1 0 R");
    auto info = render::inspect::inspect(test::share(pdf.build()), nullptr);
    ASSERT_TRUE(info) << info.error().text();
    EXPECT_EQ(info->fonts, (std::vector<std::string>{"Helvetica", "Times-Roman", "T3"}));
    ASSERT_EQ(info->pages.size(), 2u);
    EXPECT_EQ(info->pages[0].rotation, 90);
    EXPECT_FLOAT_EQ(info->pages[0].width, 200);
    EXPECT_FLOAT_EQ(info->pages[0].height, 300);
    ASSERT_EQ(info->annotations.size(), 1u);
    EXPECT_EQ(info->annotations[0].subtype, "Redact");
    EXPECT_EQ(render::inspect::check_pages(test::share(pdf.build()), nullptr, 3).error().text(),
              "the file is not a readable PDF: the edit changed the page count from 3 to 2");
}

} // namespace
} // namespace quillery::engine
