#include "graphics/page.hpp"

#include <gtest/gtest.h>

#include "graphics/budgets.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::graphics {
namespace {

cos::Document open(const std::string& pdf) {
    auto doc = cos::Document::open(base::share(base::ByteVector(pdf.begin(), pdf.end())));
    EXPECT_TRUE(doc.has_value());
    return std::move(*doc);
}

std::string page_pdf(std::string_view page_entries) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R " + std::string(page_entries) +
                      " /Contents [4 0 R 5 0 R 6 0 R] /Resources << /XObject << /X 7 0 R >> >> >>");
    pdf.stream(4, "", "0 0 m");
    pdf.stream(5, "/Filter /Bogus", "junk");
    pdf.stream(6, "", "10 10 l S");
    pdf.object(7, "<< /Subtype /Form >>");
    pdf.trailer("/Root 1 0 R");
    return pdf.build();
}

TEST(PageView, InitialTransformMapsThePageBoxOntoTheRaster) {
    struct Case {
        std::string entries;
        Point corner; // page space point mapped to the raster's origin
        Point far;    // and to the far corner
        Point size;
    };
    const std::vector<Case> cases = {
        {"/MediaBox [0 0 200 100]", {0, 100}, {200, 0}, {200, 100}},
        {"/MediaBox [0 0 200 100] /Rotate 90", {0, 0}, {200, 100}, {100, 200}},
        {"/MediaBox [0 0 200 100] /Rotate 180", {200, 0}, {0, 100}, {200, 100}},
        {"/MediaBox [0 0 200 100] /Rotate -90", {200, 100}, {0, 0}, {100, 200}},
        {"/MediaBox [0 0 200 100] /CropBox [10 20 110 70]", {10, 70}, {110, 20}, {100, 50}},
        {"/MediaBox [0 0 200 100] /UserUnit 2", {0, 100}, {200, 0}, {400, 200}},
    };
    for (const auto& c : cases) {
        const auto doc = open(page_pdf(c.entries));
        const PageView page(doc, model::pages(doc).at(0));
        const Matrix m = page.initial_transform();
        const Point a = apply(m, c.corner), b = apply(m, c.far);
        EXPECT_NEAR(a.x, 0, 1e-9) << c.entries;
        EXPECT_NEAR(a.y, 0, 1e-9) << c.entries;
        EXPECT_NEAR(b.x, c.size.x, 1e-9) << c.entries;
        EXPECT_NEAR(b.y, c.size.y, 1e-9) << c.entries;
    }
}

TEST(PageView, ContentStreamsJoinedAndResources) {
    const auto doc = open(page_pdf("/MediaBox [0 0 200 100]"));
    const PageView page(doc, model::pages(doc).at(0));
    ContentReader reader = page.content(1 << 20);
    base::ByteVector out;
    EXPECT_EQ(reader.read(out, 3), 3u);
    while (reader.read(out, 4) > 0) {}
    EXPECT_TRUE(reader.exhausted());
    // The stream that cannot be decoded is left out.
    EXPECT_EQ(std::string(out.begin(), out.end()), "0 0 m 10 10 l S ");
    EXPECT_FALSE(reader.hit_limit());
    const Resources resources = page.resources();
    const auto entry = resources.lookup("XObject", "X");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->reference(), (cos::ObjRef{7, 0}));
    EXPECT_FALSE(resources.lookup("XObject", "Y"));
}

TEST(PageView, ContentReaderStopsAtItsLimit) {
    const auto doc = open(page_pdf("/MediaBox [0 0 200 100]"));
    const PageView page(doc, model::pages(doc).at(0));
    reset_thread_budgets();
    ContentReader reader = page.content(5); // the first stream needs exactly 5
    base::ByteVector out;
    while (reader.read(out, 64) > 0) {}
    EXPECT_EQ(std::string(out.begin(), out.end()), "0 0 m ");
    EXPECT_TRUE(reader.hit_limit());
    EXPECT_TRUE(thread_budgets().content_truncated);
    EXPECT_EQ(thread_budgets().content_left, content_budget - 5);
}

} // namespace
} // namespace quillery::graphics
