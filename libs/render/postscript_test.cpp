#include "render/postscript.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "render/postscript_test_support.hpp"

namespace quillery::render {
namespace {

using namespace ps_testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string red_box = "1 0 0 rg 10 20 30 40 re f";

std::size_t count_lines(const std::string& text, std::string_view prefix) {
    std::size_t n = 0;
    for (const auto& l : lines_of(text))
        if (l.starts_with(prefix)) ++n;
    return n;
}

TEST(PostScriptExport, SelectionSizeIsCheckedBeforeTheDocumentIsOpened) {
    const std::string junk = "not a pdf";
    EXPECT_EQ(run_export(junk, {}).error, "Choose between 1 and 10000 pages");
    EXPECT_EQ(run_export(junk, std::vector<std::uint64_t>(10'001, 0)).error,
              "Choose between 1 and 10000 pages");
    EXPECT_EQ(run_export(junk, {0, 0}, true).error,
              "EPS contains exactly one page; select one page for each EPS export");
    EXPECT_EQ(run_export(junk, {0}).error, "Cannot read PDF for PostScript: Invalid");
}

TEST(PostScriptExport, ProtectionTheReaderCannotUseIsNamed) {
    const auto with_encrypt = [](std::string_view encrypt) {
        testing::PdfFixture pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        pdf.object(3, encrypt);
        pdf.trailer("/Root 1 0 R /Encrypt 3 0 R /ID [<00112233445566778899AABBCCDDEEFF> "
                    "<00112233445566778899AABBCCDDEEFF>]");
        return pdf.build();
    };
    EXPECT_EQ(run_export(with_encrypt("<< /Filter /Elsewhere /V 2 /R 3 /Length 128 >>"), {0}).error,
              "Cannot read PDF for PostScript: Decryption(UnsupportedAlgorithm)");
    EXPECT_EQ(run_export(with_encrypt("<< /Filter /Standard /V 5 /R 6 /Length 256 /O <00> /U <00> "
                                      "/P -4 >>"),
                         {0})
                  .error,
              "Cannot read PDF for PostScript: Decryption(InvalidEncryption)");
}

TEST(PostScriptExport, TenThousandPagesAreAccepted) {
    const auto out = run_export(document({{""}}), std::vector<std::uint64_t>(10'000, 0));
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_THAT(out.text, HasSubstr("\n%%Pages: 10000\n"));
    EXPECT_EQ(count_lines(out.text, "showpage"), 10'000u);
    EXPECT_THAT(out.text, HasSubstr("\n%%Page: 1 10000\n"));
}

TEST(PostScriptExport, RepeatedSelectionWritesThePageTwice) {
    const auto pdf = document({{red_box}, {red_box}, {red_box}});
    const auto out = run_export(pdf, {1, 1});
    ASSERT_TRUE(out.ok) << out.error;
    const auto lines = lines_of(out.text);
    std::vector<std::string> pages;
    for (const auto& l : lines)
        if (l.starts_with("%%Page: ")) pages.push_back(l);
    EXPECT_THAT(pages, ElementsAre("%%Page: 2 1", "%%Page: 2 2"));
    EXPECT_EQ(lines.back(), "%%EOF");
    EXPECT_EQ(lines[lines.size() - 2], "%%Trailer");
}

TEST(PostScriptExport, MissingPageIsRefusedBeforeAnyOutput) {
    const auto pdf = document({{red_box}});
    EXPECT_EQ(run_export(pdf, {0, 11}).error, "Page 12 does not exist");
    EXPECT_EQ(run_export(pdf, {UINT64_MAX}).error, "Page 18446744073709551615 does not exist");
}

TEST(PostScriptExport, EpsOfALetterPage) {
    const auto out = run_export(document({{red_box}}), {0}, true);
    ASSERT_TRUE(out.ok) << out.error;
    const auto lines = lines_of(out.text);
    ASSERT_GE(lines.size(), 12u);
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 12),
                ElementsAre("%!PS-Adobe-3.0 EPSF-3.0", "%%Creator: Velqo PDF", "%%LanguageLevel: 3",
                            "%%DocumentData: Clean7Bit", "%%Pages: 1", "%%BoundingBox: 0 0 612 792",
                            "%%HiResBoundingBox: 0 0 612.000000 792.000000", "%%EndComments",
                            "%%Page: 1 1", "%%PageBoundingBox: 0 0 612 792", "save", "gsave"));
    EXPECT_THAT(out.text, Not(HasSubstr("setpagedevice")));
    EXPECT_THAT(out.text, Not(HasSubstr("showpage")));
}

TEST(PostScriptExport, PostScriptPageLayoutAndRedRectangle) {
    const auto out = run_export(document({{red_box}}), {0});
    ASSERT_TRUE(out.ok) << out.error;
    const auto lines = lines_of(out.text);
    EXPECT_EQ(lines.front(), "%!PS-Adobe-3.0");
    const auto at = std::find(lines.begin(), lines.end(), "%%Page: 1 1");
    ASSERT_NE(at, lines.end());
    EXPECT_THAT(std::vector<std::string>(at, at + 6),
                ElementsAre("%%Page: 1 1", "%%PageBoundingBox: 0 0 612 792",
                            "<< /PageSize [612.000000 792.000000] >> setpagedevice", "save",
                            "gsave",
                            "newpath 0 0 moveto 612.000000 0 lineto 612.000000 792.000000 lineto "
                            "0 792.000000 lineto closepath clip newpath"));
    EXPECT_THAT(page_drawing(out.text),
                ElementsAre("gsave",
                            "[1.000000000000 0.000000000000 0.000000000000 1.000000000000 "
                            "0.000000000000 0.000000000000] concat",
                            "1.000000000 0.000000000 0.000000000 setrgbcolor", "newpath",
                            "10.000000000000 20.000000000000 moveto",
                            "40.000000000000 20.000000000000 lineto",
                            "40.000000000000 60.000000000000 lineto",
                            "10.000000000000 60.000000000000 lineto", "closepath", "fill",
                            "grestore"));
    const std::vector<std::string> tail(lines.end() - 7, lines.end());
    EXPECT_THAT(tail, ElementsAre("grestore", "grestore", "restore", "showpage", "%%PageTrailer",
                                  "%%Trailer", "%%EOF"));
    // 7-bit text throughout.
    EXPECT_TRUE(std::all_of(out.text.begin(), out.text.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
}

TEST(PostScriptExport, PageSizes) {
    struct Case {
        std::string entries;
        std::string media_box;
        std::string page_bbox;
        std::string page_device;
    };
    const std::vector<Case> cases = {
        // Crop box outside the media box: A4.
        {"/CropBox [700 0 800 100]", "[0 0 612 792]", "0 0 596 842", "595.275574 841.889771"},
        {"/Rotate 90", "[0 0 612 792]", "0 0 792 612", "792.000000 612.000000"},
        {"/Rotate 90 /UserUnit 2", "[0 0 612 792]", "0 0 1584 1224", "1584.000000 1224.000000"},
        {"/Rotate 270", "[0 0 612 792]", "0 0 792 612", "792.000000 612.000000"},
        {"/CropBox [10 20 110.5 220]", "[0 0 612 792]", "0 0 101 200", "100.500000 200.000000"},
        // Thinner than a unit: one unit.
        {"", "[0 0 0.5 100]", "0 0 1 100", "1.000000 100.000000"},
    };
    for (const Case& c : cases) {
        TestPage page{red_box};
        page.entries = c.entries;
        page.media_box = c.media_box;
        const auto out = run_export(document({page}), {0});
        ASSERT_TRUE(out.ok) << c.entries << ": " << out.error;
        EXPECT_THAT(out.text, HasSubstr("\n%%PageBoundingBox: " + c.page_bbox + "\n")) << c.entries;
        EXPECT_THAT(out.text, HasSubstr("<< /PageSize [" + c.page_device + "] >> setpagedevice"))
            << c.entries;
    }
}

TEST(PostScriptExport, RotatedPageContentLandsOnThePage) {
    // Rotated 90 degrees: the point (10, 20) of a 612 × 792 page is shown
    // at (20, 10) from the top-left, that is (20, 612 − 10) in PostScript.
    TestPage page{"1 0 0 rg 10 20 1 1 re f"};
    page.entries = "/Rotate 90";
    const auto out = run_export(document({page}), {0});
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_THAT(out.text, HasSubstr("[0.000000000000 -1.000000000000 1.000000000000 "
                                    "0.000000000000 0.000000000000 612.000000000000] concat"));
}

TEST(PostScriptExport, HeaderBoundingBoxSpansAllPages) {
    TestPage wide{red_box};
    wide.media_box = "[0 0 842 595]";
    const auto out = run_export(document({{red_box}, wide}), {0, 1});
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_THAT(out.text, HasSubstr("\n%%BoundingBox: 0 0 842 792\n"));
    EXPECT_THAT(out.text, HasSubstr("\n%%HiResBoundingBox: 0 0 842.000000 792.000000\n"));
    EXPECT_THAT(out.text, HasSubstr("\n%%Pages: 2\n"));
}

TEST(PostScriptExport, UnsupportedPageSize) {
    TestPage huge{red_box};
    huge.media_box = "[0 0 20000000 100]";
    EXPECT_EQ(run_export(document({{red_box}, huge}), {0, 1}).error,
              "Page 2 has an unsupported page size");
}

TEST(PostScriptExport, ProgressAndCancellation) {
    const auto pdf = document({{red_box}, {red_box}});
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    const auto out = run_export(pdf, {0, 1}, false, [&](std::uint64_t done, std::uint64_t total) {
        calls.emplace_back(done, total);
        return true;
    });
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_THAT(calls, ElementsAre(std::pair<std::uint64_t, std::uint64_t>{0, 2},
                                   std::pair<std::uint64_t, std::uint64_t>{1, 2},
                                   std::pair<std::uint64_t, std::uint64_t>{2, 2}));
    // False only at the end: cancelled although every page was written.
    EXPECT_EQ(run_export(pdf, {0, 1}, false,
                         [](std::uint64_t done, std::uint64_t total) { return done != total; })
                  .error,
              "Cancelled");
    EXPECT_EQ(
        run_export(pdf, {0, 1}, false, [](std::uint64_t done, std::uint64_t) { return done < 1; })
            .error,
        "Cancelled");
}

TEST(PostScriptExport, CancelFlagDuringDrawingIsNoCompletePage) {
    interpreter::InterpreterSettings settings;
    settings.cancel_flag = std::make_shared<std::atomic<bool>>(true);
    EXPECT_EQ(run_export(document({{red_box}}), {0}, false, {}, settings).error, "Cancelled");
}

TEST(PostScriptExport, AnyWarningRefusesThePage) {
    const auto pdf = document({{red_box}, {"/Missing cs 0 0 5 5 re f"}});
    EXPECT_EQ(run_export(pdf, {0, 1}).error,
              "Page 2 could not be decoded completely; no PostScript was published");
    EXPECT_TRUE(run_export(pdf, {0}).ok);
}

TEST(PostScriptExport, DeviceRefusalsNameThePage) {
    struct Case {
        std::string content;
        std::string resources;
        std::string message;
    };
    const std::string pattern =
        "Page 1: Pattern and gradient paints are not supported by the native PostScript emitter; "
        "export an image instead";
    const std::vector<Case> cases = {
        {"/Sh sh",
         "<< /Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] "
         "/Function << /FunctionType 2 /Domain [0 1] /N 1 /C0 [1 0 0] /C1 [0 0 1] >> >> "
         ">> >>",
         pattern},
        {"/Pattern cs /P scn 0 0 5 5 re f",
         "<< /Pattern << /P << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
         "/Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] /N 1 /C0 [1 0 0] /C1 [0 0 "
         "1] >> >> >> >> >>",
         pattern},
        {"/G gs 0 0 5 5 re f", "<< /ExtGState << /G << /BM /Multiply >> >> >>",
         "Page 1: PostScript does not support PDF blend modes; flatten a separate PDF copy first"},
        {"/G gs 0 0 5 5 re f",
         "<< /ExtGState << /G << /SMask << /S /Luminosity /G 100 0 R >> >> >> >>",
         "Page 1: PostScript does not support soft masks; flatten a separate PDF copy first"},
        {"1 0 0 1 0 10000000000000 cm 0 0 5 5 re f", "<<>>",
         "Page 1: Invalid or excessive drawing coordinates"},
    };
    for (const Case& c : cases) {
        TestPage page{c.content, c.resources};
        const auto pdf =
            document({page}, {stm(100, "/Subtype /Form /BBox [0 0 1 1]", "0 0 1 1 re f")});
        EXPECT_EQ(run_export(pdf, {0}).error, c.message) << c.content;
    }
}

TEST(PostScriptExport, ColoursAreWrittenAsRgb) {
    struct Case {
        std::string content;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"0 0 0 1 k", "0.000000000 0.000000000 0.000000000 setrgbcolor"},
        {"0 1 1 0 k", "1.000000000 0.000000000 0.000000000 setrgbcolor"},
        {"0.5 g", "0.500000000 0.500000000 0.500000000 setrgbcolor"},
        {"0.1 0.2 0.3 rg", "0.100000001 0.200000003 0.300000012 setrgbcolor"},
    };
    for (const Case& c : cases) {
        const auto out = run_export(document({{c.content + " 0 0 5 5 re f"}}), {0});
        ASSERT_TRUE(out.ok) << out.error;
        EXPECT_THAT(page_drawing(out.text), ::testing::Contains(c.line)) << c.content;
    }
}

TEST(PostScriptExport, SeparationNoneMarksNothing) {
    const auto out = run_export(
        document({{"/CS0 cs 1 scn 0 0 5 5 re f 0 g 1 1 2 2 re f",
                   "<< /ColorSpace << /CS0 [/Separation /None /DeviceGray << /FunctionType 2 "
                   "/Domain [0 1] /N 1 /C0 [1] /C1 [0] >>] >> >>"}}),
        {0});
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(count_lines(out.text, "fill"), 1u);
}

TEST(PostScriptExport, StrokeLine) {
    const auto out = run_export(document({{"2.5 w 1 J 2 j 4 M [3 1] 0.5 d 0 0 m 10 10 l S"}}), {0});
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_THAT(page_drawing(out.text),
                ::testing::Contains("2.500000 setlinewidth 1 setlinecap 2 setlinejoin 4.000000 "
                                    "setmiterlimit [3.000000000000 1.000000000000] 0.500000 "
                                    "setdash stroke"));
    const auto plain = run_export(document({{"0 0 m 10 10 l S"}}), {0});
    ASSERT_TRUE(plain.ok) << plain.error;
    EXPECT_THAT(page_drawing(plain.text),
                ::testing::Contains("1.000000 setlinewidth 0 setlinecap 0 setlinejoin 10.000000 "
                                    "setmiterlimit [] 0.000000 setdash stroke"));
}

TEST(PostScriptExport, ClipsAndFormsNestAsSaveAndRestore) {
    const auto out = run_export(
        document(
            {{"q 0 0 100 100 re W* n 0 0 5 5 re f /Fm Do Q", "<< /XObject << /Fm 100 0 R >> >>"}},
            {stm(100, "/Subtype /Form /BBox [0 0 50 50] /Group << /S /Transparency >>",
                 "0 0 1 rg 1 1 3 3 re f")}),
        {0});
    ASSERT_TRUE(out.ok) << out.error;
    const auto lines = page_drawing(out.text);
    int depth = 0, deepest = 0;
    for (const auto& l : lines) {
        if (l == "gsave") deepest = std::max(deepest, ++depth);
        if (l == "grestore") --depth;
        EXPECT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
    // The clip, the form box clip, the fill: a form whose group needs no
    // compositing (opaque, normal) is drawn without one.
    EXPECT_EQ(deepest, 3);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "eoclip newpath"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "clip newpath"), 1);
}

TEST(PostScriptExport, OpaqueKnockoutGroupIsAPlainGroup) {
    const auto pdf =
        document({{"/Fm Do", "<< /XObject << /Fm 100 0 R >> >>"}},
                 {stm(100, "/Subtype /Form /BBox [0 0 50 50] /Group << /S /Transparency /K true >>",
                      "1 1 3 3 re f")});
    const auto out = run_export(pdf, {0});
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(count_lines(out.text, "fill"), 1u);
}

TEST(PostScriptExport, AnnotationsAreDrawnFromTheirAppearances) {
    const auto annotated = [](std::string_view subtype, std::string_view flags) {
        return document(
            {{"", "<<>>", "/Annots [100 0 R]"}},
            {obj(100, "<< /Type /Annot /Subtype /" + std::string(subtype) + " /F " +
                          std::string(flags) + " /Rect [100 100 120 110] /AP << /N 101 0 R >> >>"),
             stm(101, "/Subtype /Form /BBox [0 0 2 1]", "0 0 1 rg 0 0 2 1 re f")});
    };
    const auto out = run_export(annotated("Square", "0"), {0});
    ASSERT_TRUE(out.ok) << out.error;
    // The box mapped onto the Rect: scaled by 10 and moved to (100, 100).
    EXPECT_THAT(out.text, HasSubstr("[10.000000000000 0.000000000000 0.000000000000 "
                                    "10.000000000000 100.000000000000 100.000000000000] concat"));
    EXPECT_EQ(count_lines(out.text, "fill"), 1u);
    EXPECT_EQ(count_lines(run_export(annotated("Square", "2"), {0}).text, "fill"), 0u);
    interpreter::InterpreterSettings hide;
    hide.hide_comments = true;
    EXPECT_EQ(count_lines(run_export(annotated("Square", "0"), {0}, false, {}, hide).text, "fill"),
              0u);
    EXPECT_EQ(count_lines(run_export(annotated("Widget", "0"), {0}, false, {}, hide).text, "fill"),
              1u);
    // A highlight without appearance is multiplied onto the page, which
    // PostScript cannot do.
    const auto highlight =
        document({{"", "<<>>",
                   "/Annots [<< /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 "
                   "10 0] /C [1 1 0] >>]"}});
    EXPECT_EQ(run_export(highlight, {0}).error,
              "Page 1: PostScript does not support PDF blend modes; flatten a separate PDF copy "
              "first");
}

TEST(PostScriptExport, RenderConfigHidesCommentsAndLayers) {
    const auto pdf =
        document({{"/OC /L BDC 0 0 5 5 re f EMC 1 1 2 2 re f", "<< /Properties << /L 101 0 R >> >>",
                   "/Annots [100 0 R]"}},
                 {obj(100, "<< /Subtype /Square /Rect [10 10 20 20] /AP << /N 102 0 R >> >>"),
                  obj(101, "<< /Type /OCG /Name (Layer) >>"),
                  stm(102, "/Subtype /Form /BBox [0 0 1 1]", "0 0 1 1 re f")});
    const auto fills = [&](const RenderConfig& config) {
        const std::vector<std::uint64_t> pages{0};
        auto r = export_inner(share(pdf), config, pages, false, {});
        EXPECT_TRUE(r) << (r ? "" : r.error().text());
        return r ? count_lines(std::string(r->begin(), r->end()), "fill") : 0;
    };
    RenderConfig config;
    EXPECT_EQ(fills(config), 3u);
    config.hide_comments = true;
    EXPECT_EQ(fills(config), 2u);
    config.layers = std::make_shared<const std::vector<graphics::LayerState>>(
        std::vector<graphics::LayerState>{{101, 0, false}});
    EXPECT_EQ(fills(config), 1u);
}

// An image XObject /Im (object 100) drawn over the unit square scaled to
// 100 × 50.
std::string image_page(std::string_view dict, std::string_view data,
                       std::vector<TestObject> more = {}) {
    more.push_back(stm(100, "/Subtype /Image " + std::string(dict), std::string(data)));
    return document({{"q 100 0 0 50 10 20 cm /Im Do Q", "<< /XObject << /Im 100 0 R >> >>"}}, more);
}

TEST(PostScriptExport, RgbImage) {
    const auto out =
        run_export(image_page("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                              std::string("\xFF\x00\x00\x00\xFF\x00", 6)),
                   {0});
    ASSERT_TRUE(out.ok) << out.error;
    // Inside the image's group: the pixel grid (y down) onto the square.
    EXPECT_THAT(
        page_drawing(out.text),
        ElementsAre("gsave", "gsave",
                    "[50.000000000000 0.000000000000 0.000000000000 -50.000000000000 "
                    "10.000000000000 70.000000000000] concat",
                    "/DeviceRGB setcolorspace",
                    "<< /ImageType 1 /Width 2 /Height 1 /BitsPerComponent 8 /ImageMatrix [1 0 0 1 "
                    "0 0] /Decode [0 1 0 1 0 1] /Interpolate false /DataSource currentfile "
                    "/ASCIIHexDecode filter >> image",
                    "FF000000FF00", ">", "grestore", "grestore"));
}

TEST(PostScriptExport, GrayImageRowsOf32Bytes) {
    std::string data;
    for (int i = 0; i < 40; ++i) data += static_cast<char>(i * 6);
    const auto out =
        run_export(image_page("/Width 40 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                              "/Interpolate true",
                              data),
                   {0});
    ASSERT_TRUE(out.ok) << out.error;
    const auto lines = page_drawing(out.text);
    const auto at = std::find(lines.begin(), lines.end(), "/DeviceGray setcolorspace");
    ASSERT_NE(at, lines.end());
    EXPECT_THAT(*(at + 1), HasSubstr("/Decode [0 1] /Interpolate true "));
    EXPECT_EQ((at + 2)->size(), 64u);
    EXPECT_EQ(*(at + 3), "C0C6CCD2D8DEE4EA");
    EXPECT_EQ(*(at + 4), ">");
}

TEST(PostScriptExport, ImageMasks) {
    const std::string rgb = "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8";
    const std::string pixels("\xFF\x00\x00\x00\xFF\x00", 6);
    const auto with_mask = [&](std::string_view mask) {
        return image_page(rgb + " /SMask 101 0 R", pixels,
                          {stm(101,
                               "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                               "/BitsPerComponent 8",
                               std::string(mask))});
    };
    const auto opaque = run_export(with_mask("\xFF\xFF"), {0});
    ASSERT_TRUE(opaque.ok) << opaque.error;
    EXPECT_THAT(opaque.text, HasSubstr("\nFF000000FF00\n"));
    EXPECT_EQ(run_export(with_mask("\xFF\xFE"), {0}).error,
              "Page 1: PostScript cannot preserve image transparency; flatten a separate PDF copy "
              "first");
    EXPECT_EQ(
        run_export(image_page("/Width 2 /Height 1 /ImageMask true", std::string("\x00", 1)), {0})
            .error,
        "Page 1: Stencil image masks are not supported by the native PostScript emitter");
}

TEST(PostScriptExport, ImagePixelLimit) {
    // 4,096 × 4,096 one-bit samples, run-length coded: 16 megapixels.
    std::string rle;
    for (int i = 0; i < 4096 * 512 / 128; ++i) rle += std::string("\x81\xFF", 2);
    rle += '\x80';
    const std::string dict =
        " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /RunLengthDecode";
    const auto out = run_export(image_page("/Width 4096 /Height 4096" + dict, rle), {0});
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_THAT(out.text, HasSubstr("/Width 4096 /Height 4096 "));
    // One-bit gray comes out of decoding as RGB.
    const std::size_t channels =
        out.text.find("/DeviceGray setcolorspace") != std::string::npos ? 1 : 3;
    EXPECT_EQ(count_lines(out.text, "FFFFFFFF"), 4096u * 4096 * channels / 32);
    EXPECT_EQ(run_export(image_page("/Width 4097 /Height 4096" + dict, rle), {0}).error,
              "Page 1: Image exceeds the 16 megapixel PostScript decoding limit");
}

TEST(PostScriptExport, UndecodableImageRefusesThePage) {
    const auto out = run_export(
        image_page("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter "
                   "/FlateDecode",
                   "not deflate"),
        {0});
    EXPECT_FALSE(out.ok);
    EXPECT_THAT(out.error, ::testing::StartsWith("Page 1"));
}

TEST(PostScriptExport, TextRenderModes) {
    const std::string font = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                             ">> >> >>";
    const auto run = [&](std::string_view content) {
        const auto out = run_export(document({{std::string(content), font}}), {0});
        EXPECT_TRUE(out.ok) << out.error;
        return out.text;
    };
    // Filled: the outline as curves.
    const std::string filled = run("BT /F1 24 Tf 10 10 Td (O) Tj ET");
    EXPECT_EQ(count_lines(filled, "fill"), 1u);
    EXPECT_NE(filled.find(" curveto"), std::string::npos);
    // Stroked and filled-and-stroked.
    EXPECT_EQ(count_lines(run("BT /F1 24 Tf 1 Tr 10 10 Td (O) Tj ET"), "fill"), 0u);
    const std::string both = run("BT /F1 24 Tf 2 Tr 10 10 Td (O) Tj ET");
    EXPECT_EQ(count_lines(both, "fill"), 1u);
    EXPECT_THAT(both, HasSubstr("setdash stroke"));
    // Invisible: nothing.
    EXPECT_THAT(page_drawing(run("BT /F1 24 Tf 3 Tr 10 10 Td (O) Tj ET")), ElementsAre());
    // Clip only: no glyph drawn, but the later fill is clipped by it.
    const auto clipped = page_drawing(run("BT /F1 24 Tf 7 Tr 10 10 Td (O) Tj ET 0 0 99 99 re f"));
    ASSERT_FALSE(clipped.empty());
    EXPECT_EQ(std::count(clipped.begin(), clipped.end(), "clip newpath"), 1);
    EXPECT_EQ(std::count(clipped.begin(), clipped.end(), "fill"), 1);
    EXPECT_LT(std::find(clipped.begin(), clipped.end(), "clip newpath"),
              std::find(clipped.begin(), clipped.end(), "fill"));
}

TEST(PostScriptExport, ClipLeftOpenByAnUnbalancedRestoreIsClosedWithThePage) {
    // The Q undoes the state saved around the content; the clip then sits
    // in the page's first state until the page ends.
    const auto out = run_export(document({{"Q 0 0 10 10 re W n 1 1 2 2 re f"}}), {0});
    ASSERT_TRUE(out.ok) << out.error;
    const auto lines = page_drawing(out.text);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "gsave"),
              std::count(lines.begin(), lines.end(), "grestore"));
    EXPECT_LT(std::find(lines.begin(), lines.end(), "clip newpath"),
              std::find(lines.begin(), lines.end(), "fill"));
    EXPECT_EQ(count_lines(out.text, "gsave"), count_lines(out.text, "grestore"));
}

} // namespace
} // namespace quillery::render
