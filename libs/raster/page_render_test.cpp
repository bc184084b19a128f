#include "raster/page_render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "interpreter/recording_device.hpp"
#include "raster/render_test_support.hpp"

namespace quillery::raster {

using interpreter::is_standard_annotation_type;
using interpreter::no_rotate_applies;
using interpreter::RecordingDevice;
namespace {

using namespace render_testing;

const Px white{255, 255, 255, 255};
const Px blue{0, 0, 255, 255};

// A blue 10 × 10 appearance (object 6) for annotation 5 with `entries`.
std::string annotated(std::string_view entries, std::string_view content = "",
                      std::string_view page_extra = "", std::string_view bbox = "[0 0 10 10]",
                      std::vector<Extra> more = {}) {
    std::vector<Extra> extra = {obj(5, "<< /Type /Annot " + std::string(entries) + " >>"),
                                strm(6, "/Type /XObject /Subtype /Form /BBox " + std::string(bbox),
                                     "0 0 1 rg 0 0 10 10 re f")};
    for (auto& e : more) extra.push_back(std::move(e));
    std::string annots = page_extra.find("/Annots") == std::string_view::npos
                             ? "/Annots [5 0 R] " + std::string(page_extra)
                             : std::string(page_extra);
    return page_pdf(content, "<<>>", extra, annots);
}

// Page (20, 20)–(40, 40) is raster (20, 60)–(40, 80) on a 100 × 100 page.
TEST(PageRender, ABufferOfTheWrongSizeIsRefusedAndLeftUntouched) {
    const std::string pdf = page_pdf("0 0 1 rg 0 0 100 100 re f");
    auto doc = cos::Document::open(base::share(base::ByteVector(pdf.begin(), pdf.end())));
    ASSERT_TRUE(doc);
    const graphics::PageView page(*doc, model::pages(*doc).at(0));
    RenderCache cache;
    for (const std::size_t size :
         {std::size_t(0), std::size_t(100 * 100 * 4 - 1), std::size_t(100 * 100 * 4 + 4)}) {
        std::vector<std::uint8_t> buffer(size, 7);
        const auto drawn = render_into(page, cache, {}, {}, buffer);
        ASSERT_FALSE(drawn) << size;
        EXPECT_EQ(drawn.error().text(),
                  "a 100x100 page raster needs 40000 bytes; the buffer holds " +
                      std::to_string(size));
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](auto v) { return v == 7; }));
    }
    std::vector<std::uint8_t> buffer(100 * 100 * 4);
    EXPECT_TRUE(render_into(page, cache, {}, {}, buffer));
}

TEST(PageRender, AnnotationFlagsAndSubtypesDecideWhatIsDrawn) {
    struct Case {
        std::string entries;
        bool hide_comments;
        bool drawn;
    };
    const std::string ap = " /Rect [20 20 40 40] /AP << /N 6 0 R >>";
    const Case cases[] = {
        {"/Subtype /Square" + ap, false, true},
        {"/Subtype /Square /F 2" + ap, false, false},
        {"/Subtype /Square /F 32" + ap, false, false},
        {"/Subtype /Square /F 1" + ap, false, true},
        {"/Subtype /Custom /F 1" + ap, false, false},
        {"/Subtype /Custom" + ap, false, true},
        {"/F 1" + ap, false, false},
        {ap, false, true},
        {"/Subtype /Popup" + ap, false, false},
        {"/Subtype /Link" + ap, true, true},
        {"/Subtype /Widget" + ap, true, true},
        {"/Subtype /Highlight" + ap, true, false},
        {"/Subtype /Square /F 4294967296" + ap, false, true},  // not a 32-bit flag set: 0
        {"/Subtype /Square /AP << /N 6 0 R >>", false, false}, // no Rect
        {"/Subtype /Square /Rect [20 20 40 40] /AP << /N << /On 6 0 R >> >> /AS /On", false, true},
        {"/Subtype /Square /Rect [20 20 40 40] /AP << /N << /On 6 0 R >> >> /AS /Off", false,
         false},
        {"/Subtype /Square /Rect [20 20 40 40] /AP << /N << /On 6 0 R >> >>", false, false},
    };
    for (const Case& c : cases) {
        InterpreterSettings settings;
        settings.hide_comments = c.hide_comments;
        const Rendered out = render_pdf(annotated(c.entries), settings);
        ASSERT_EQ(out.width, 100u);
        EXPECT_EQ(out.at(30, 70), c.drawn ? blue : white) << c.entries;
    }
    InterpreterSettings off;
    off.render_annotations = false;
    EXPECT_EQ(render_pdf(annotated("/Subtype /Square" + ap), off).at(30, 70), white);
}

TEST(PageRender, AnAnnotsEntryThatIsNoDictionaryEndsThePass) {
    const std::string pdf = annotated(
        "/Subtype /Square /Rect [20 20 40 40] /AP << /N 6 0 R >>", "", "/Annots [5 0 R null 7 0 R]",
        "[0 0 10 10]", {obj(7, "<< /Subtype /Square /Rect [60 60 80 80] /AP << /N 6 0 R >> >>")});
    const Rendered out = render_pdf(pdf);
    EXPECT_EQ(out.at(30, 70), blue);
    EXPECT_EQ(out.at(70, 30), white);
}

TEST(PageRender, AppearancesArePlacedOnTheirRect) {
    // A 10 × 10 box stretched over 20 × 40; zero-width boxes draw nothing.
    Rendered out = render_pdf(annotated("/Subtype /Square /Rect [20 20 40 60] /AP << /N 6 0 R >>"));
    EXPECT_EQ(out.at(21, 41), blue);
    EXPECT_EQ(out.at(39, 79), blue);
    EXPECT_EQ(out.at(41, 60), white);
    out = render_pdf(
        annotated("/Subtype /Square /Rect [20 20 40 40] /AP << /N 6 0 R >>", "", "", "[5 0 5 10]"));
    EXPECT_EQ(out.at(30, 70), white);
}

TEST(PageRender, NoZoomKeepsTheSizeOnScreenExceptForWidgets) {
    InterpreterSettings settings;
    settings.view_zoom = 2;
    const std::string ap = " /F 8 /Rect [20 20 40 40] /AP << /N 6 0 R >>";
    Rendered out = render_pdf(annotated("/Subtype /Text" + ap), settings);
    // Half size about the upper-left corner (20, 40): page (20..30, 30..40).
    EXPECT_EQ(out.at(25, 65), blue);
    EXPECT_EQ(out.at(35, 75), white);
    out = render_pdf(annotated("/Subtype /Widget" + ap), settings);
    EXPECT_EQ(out.at(35, 75), blue);
}

TEST(PageRender, NoRotateTurnsBackThePageRotation) {
    auto doc_pixel = [](const std::string& pdf, double x, double y) {
        auto doc = cos::Document::open(base::share(base::ByteVector(pdf.begin(), pdf.end())));
        const graphics::PageView page(*doc, model::pages(*doc)[0]);
        return graphics::apply(page.initial_transform(), {x, y});
    };
    const std::string plain =
        annotated("/Subtype /Stamp /Rect [20 20 40 40] /AP << /N 6 0 R >>", "", "/Rotate 90");
    const std::string kept =
        annotated("/Subtype /Stamp /F 16 /Rect [20 20 40 40] /AP << /N 6 0 R >>", "", "/Rotate 90");
    const Rendered a = render_pdf(plain), b = render_pdf(kept);
    // Unturned the square covers page (20..40, 20..40); turned back a
    // quarter counter-clockwise about (20, 40) it covers (20..40, 40..60).
    const Point inside_plain = doc_pixel(plain, 30, 30), inside_kept = doc_pixel(kept, 30, 50);
    EXPECT_EQ(a.at(std::uint32_t(inside_plain.x), std::uint32_t(inside_plain.y)), blue);
    EXPECT_EQ(a.at(std::uint32_t(inside_kept.x), std::uint32_t(inside_kept.y)), white);
    EXPECT_EQ(b.at(std::uint32_t(inside_kept.x), std::uint32_t(inside_kept.y)), blue);
    EXPECT_EQ(b.at(std::uint32_t(inside_plain.x), std::uint32_t(inside_plain.y)), white);
}

TEST(PageRender, HighlightsWithoutAppearanceMultiplyTheirQuadrilaterals) {
    struct Case {
        std::string quads;
        std::string color;
        Px expected;
    };
    const Case cases[] = {
        {"[20 40 40 40 20 20 40 20]", "[1 1 0]", {128, 128, 0, 255}},
        {"[20 40 40 40 20 20 40 20]", "[0.5]", {64, 64, 64, 255}},
        {"[20 40 40 40 20 20]", "[1 1 0]", {128, 128, 128, 255}},
        {"[20 40 40 40 20 20 40 20]", "[1 1]", {128, 128, 128, 255}},
        {"[20 40 40 40 20 20 40 /x]", "[1 1 0]", {128, 128, 128, 255}},
    };
    for (const Case& c : cases) {
        const std::string pdf = page_pdf(
            "0.5 g 0 0 100 100 re f", "<<>>",
            {obj(5, "<< /Type /Annot /Subtype /Highlight /Rect [20 20 40 40] /QuadPoints " +
                        c.quads + " /C " + c.color + " >>")},
            "/Annots [5 0 R]");
        EXPECT_EQ(render_pdf(pdf).at(30, 70), c.expected) << c.quads << " " << c.color;
    }
}

TEST(PageRender, UnbalancedContentLeavesAnnotationsInTheBaseState) {
    const Rendered out = render_pdf(annotated(
        "/Subtype /Square /Rect [20 20 40 40] /AP << /N 6 0 R >>", "q q 0.1 0 0 0.1 0 0 cm"));
    EXPECT_EQ(out.at(30, 70), blue);
    EXPECT_EQ(out.at(38, 62), blue);
}

TEST(PageRender, AnnotationPassStopsOnCancelOnlyWhenAsked) {
    const std::string pdf = annotated("/Subtype /Square /Rect [20 20 40 40] /AP << /N 6 0 R >>");
    auto doc = cos::Document::open(base::share(base::ByteVector(pdf.begin(), pdf.end())));
    ASSERT_TRUE(doc);
    const graphics::PageView page(*doc, model::pages(*doc)[0]);
    InterpreterSettings settings;
    settings.cancel_flag = std::make_shared<std::atomic<bool>>(true);
    for (const bool stop : {false, true}) {
        Context context(*doc, Matrix{}, Rect{0, 0, 100, 100}, InterpreterCache::make(), settings);
        RecordingDevice device;
        annotation_pass(page, settings, context, device, {.stop_when_cancelled = stop});
        // Without the stop the appearance is entered (its box clipped); the
        // form's own content then ends at the cancel like any content.
        EXPECT_EQ(device.count("push_clip_path"), stop ? 0u : 1u) << device.text();
        if (stop) {
            EXPECT_TRUE(device.lines().empty()) << device.text();
        }
    }
}

TEST(PageRender, SizesFollowTheBoxRotationAndSettings) {
    auto size = [](std::string_view page_extra, std::string_view box, PageRasterSettings r) {
        const std::string pdf = page_pdf("", "<<>>", {}, page_extra, box);
        auto doc = cos::Document::open(base::share(base::ByteVector(pdf.begin(), pdf.end())));
        const graphics::PageView page(*doc, model::pages(*doc)[0]);
        return render_size(page, r);
    };
    using Size = std::pair<std::uint16_t, std::uint16_t>;
    PageRasterSettings r;
    EXPECT_EQ(size("/CropBox [0 0 0 100]", "[0 0 100 100]", r), (Size{595, 841}));
    EXPECT_EQ(size("/Rotate 90", "[0 0 100 200]", r), (Size{200, 100}));
    r.scale_x = r.scale_y = 2;
    EXPECT_EQ(size("/UserUnit 2", "[0 0 100 200]", r), (Size{400, 800}));
    r.width = 17;
    EXPECT_EQ(size("/Rotate 90", "[0 0 100 200]", r), (Size{17, 200}));
    r.width.reset();
    r.scale_x = 1000;
    EXPECT_EQ(size("", "[0 0 100 200]", r).first, 65535);
}

TEST(PageRender, AWrongBufferLengthIsLeftUntouched) {
    const std::string pdf = page_pdf("0 g 0 0 100 100 re f");
    auto doc = cos::Document::open(base::share(base::ByteVector(pdf.begin(), pdf.end())));
    const graphics::PageView page(*doc, model::pages(*doc)[0]);
    std::vector<std::uint8_t> buffer(100 * 100 * 4 - 1, 7);
    RenderCache cache;
    render_into(page, cache, {}, {}, buffer);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 7; }));
}

TEST(PageRender, BackgroundOriginAndPageBoxClip) {
    PageRasterSettings r;
    r.background = {0, 0, 0, 0};
    r.origin = {50, 50};
    r.width = 60;
    r.height = 60;
    // The content paints beyond its 100 × 100 box.
    const Rendered out = render_pdf(page_pdf("1 0 0 rg -50 -50 300 300 re f"), {}, r);
    EXPECT_EQ(out.at(10, 10), (Px{255, 0, 0, 255}));
    EXPECT_EQ(out.at(55, 55), (Px{0, 0, 0, 0})); // beyond the page box
}

TEST(PageRender, SoftMasksAndBlendModes) {
    // A luminosity mask that is white over page (0..50, 0..100).
    const std::string pdf = page_pdf(
        "/GS1 gs 0 0 1 rg 0 0 100 100 re f", "<< /ExtGState << /GS1 5 0 R >> >>",
        {obj(5, "<< /SMask << /S /Luminosity /G 6 0 R >> >>"),
         strm(6,
              "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency "
              "/CS /DeviceGray >>",
              "1 g 0 0 50 100 re f")});
    Rendered out = render_pdf(pdf);
    EXPECT_EQ(out.at(25, 50), blue);
    EXPECT_EQ(out.at(75, 50), white);

    out = render_pdf(page_pdf("1 0 0 rg 0 0 100 100 re f /GS1 gs 0.5 g 0 0 50 100 re f",
                              "<< /ExtGState << /GS1 << /BM /Multiply >> >> >>"));
    EXPECT_EQ(out.at(25, 50), (Px{128, 0, 0, 255}));
    EXPECT_EQ(out.at(75, 50), (Px{255, 0, 0, 255}));
}

TEST(PageRender, ReadingColoursRecolourTextButNotOtherPaints) {
    const std::string pdf = page_pdf(
        "1 0 0 rg 0 0 50 100 re f 0 g BT /F1 40 Tf 55 40 Td (I) Tj ET",
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >> >>");
    PageRasterSettings r;
    r.replacement = ColorReplacement{false, false, {255, 255, 255}, {0, 0, 0}};
    r.background = {0, 0, 0, 1};
    const Rendered out = render_pdf(pdf, {}, r);
    EXPECT_EQ(out.at(25, 50), (Px{255, 0, 0, 255}));
    // The stem of the I (page x 58..63, y 40..68) is white on black.
    EXPECT_EQ(out.at(61, 45), white);
    EXPECT_EQ(out.at(80, 45), (Px{0, 0, 0, 255}));
}

TEST(PageRender, WhiteOnBlackLeavesImagesAsTheyAre) {
    const std::string pixels("\xff\x00\x00\x00\xff\x00\x00\x00\xff\x80\x80\x80", 12);
    const std::string pdf = page_pdf(
        "q 40 0 0 40 10 50 cm BI /W 2 /H 2 /CS /RGB /BPC 8 ID " + pixels +
            " EI Q 0 g BT /F1 40 Tf 55 40 Td (I) Tj ET",
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >> >>");
    const Rendered plain = render_pdf(pdf);
    PageRasterSettings r;
    r.replacement = ColorReplacement{false, true, {255, 255, 255}, {0, 0, 0}};
    r.background = {0, 0, 0, 1};
    const Rendered reading = render_pdf(pdf, {}, r);
    // The image covers raster (10..50, 10..50).
    int image_pixels = 0;
    for (std::uint32_t y = 12; y < 48; ++y)
        for (std::uint32_t x = 12; x < 48; ++x, ++image_pixels)
            ASSERT_EQ(reading.at(x, y), plain.at(x, y)) << x << " " << y;
    EXPECT_GT(image_pixels, 1000);
    EXPECT_NE(plain.at(20, 20), white);
    EXPECT_EQ(plain.at(61, 45), (Px{0, 0, 0, 255}));
    EXPECT_EQ(reading.at(61, 45), white);
}

TEST(PageRender, StandardAnnotationTypes) {
    EXPECT_TRUE(is_standard_annotation_type("FileAttachment"));
    EXPECT_TRUE(is_standard_annotation_type("3D"));
    EXPECT_FALSE(is_standard_annotation_type("highlight"));
    EXPECT_FALSE(is_standard_annotation_type("Custom"));
    cos::Dict link, other;
    link.set("Subtype", cos::Object(cos::Name{"Link"}));
    EXPECT_FALSE(no_rotate_applies(link));
    EXPECT_TRUE(no_rotate_applies(other));
}

} // namespace
} // namespace quillery::raster
