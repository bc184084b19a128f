#include "text/extract.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/extract_test_support.hpp"
#include "text/quality.hpp"

namespace quillery::text {
namespace {

std::expected<PageText, std::string> extract(std::string_view content, std::string_view entries = "",
                                             TextExclusions exclusions = {}) {
    const test::Doc d = test::page_document(content, entries);
    return extract_page_filtered(d.doc, d.pages, 0, interp::InterpreterSettings{},
                                 std::move(exclusions));
}

std::string text_of(std::string_view content, std::string_view entries = "") {
    auto page = extract(content, entries);
    if (!page) return "error: " + page.error();
    return page->text();
}

TEST(TextExtraction, ReadingOrderOfPages) {
    struct Case {
        const char* name;
        std::string content;
        std::string entries;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"words and lines", "BT /F1 10 Tf 20 250 Td (Hello world) Tj 0 -14 Td (next line) Tj ET", "",
         "Hello world\nnext line"},
        {"lines drawn bottom first",
         "BT /F1 10 Tf 20 236 Td (second) Tj 0 14 Td (first) Tj ET", "", "first\nsecond"},
        {"two columns read column by column",
         "BT /F1 10 Tf 20 250 Td (left one) Tj 200 0 Td (right one) Tj -200 -12 Td (left two) Tj "
         "200 0 Td (right two) Tj ET",
         "", "left one\nleft two\nright one\nright two"},
        {"page turned a quarter", "BT /F1 10 Tf 20 250 Td (Turned page) Tj ET", "/Rotate 90",
         "Turned page"},
        {"page turned upside down", "BT /F1 10 Tf 20 250 Td (Upside down) Tj 0 -12 Td (below) Tj ET",
         "/Rotate 180", "Upside down\nbelow"},
        {"text set upwards", "BT /F1 10 Tf 0 1 -1 0 200 50 Tm (Going up) Tj ET", "", "Going up"},
        {"text at an angle", "BT /F1 10 Tf 0.7071 0.7071 -0.7071 0.7071 50 50 Tm (Slanted words) Tj ET",
         "", "Slanted words"},
        // Arabic stored in visual order: theh teh | beh alef, left to right.
        {"Arabic in visual order", "BT /F2 10 Tf 100 200 Td <0403> Tj 15 0 Td <0201> Tj ET", "",
         "\u0627\u0628 \u062A\u062B"},
        // The same words drawn in reading order, each glyph placed leftwards.
        {"Arabic drawn right to left",
         "BT /F2 10 Tf 130 200 Td <01> Tj -6 0 Td <02> Tj -15 0 Td <03> Tj -6 0 Td <04> Tj ET", "",
         "\u0627\u0628 \u062A\u062B"},
        {"Arabic with a Latin word",
         "BT /F2 10 Tf 100 200 Td <0403> Tj ET BT /F1 10 Tf 115 200 Td (PDF) Tj ET "
         "BT /F2 10 Tf 140 200 Td <0201> Tj ET",
         "", "\u0627\u0628 PDF \u062A\u062B"},
        {"Arabic with digits", "BT /F2 10 Tf 100 200 Td <0403> Tj ET BT /F1 10 Tf 115 200 Td (123) Tj ET "
                               "BT /F2 10 Tf 137 200 Td <0201> Tj ET",
         "", "\u0627\u0628 123 \u062A\u062B"},
        {"Hebrew in visual order with a number",
         "BT /F1 10 Tf 100 200 Td (42) Tj ET BT /F2 10 Tf 116 200 Td <070605> Tj ET", "",
         "\u05D0\u05D1\u05D2 42"},
        {"mark over its letter", "BT /F2 10 Tf 100 200 Td <02> Tj -4 0 Td <08> Tj 4 0 Td <01> Tj ET", "",
         "\u0627\u0628\u064E"},
        {"replacement text", "BT /F1 10 Tf 20 250 Td /Span << /ActualText (fi) >> BDC (xy) Tj EMC ( end) Tj ET",
         "", "fi end"},
        {"replacement text carried to a second drawing",
         "BT /F1 10 Tf 20 250 Td /Span << /ActualText (W) >> BDC (ab) Tj EMC ET "
         "BT /F1 10 Tf 20 250 Td 2 Tr (ab) Tj ET",
         "", "W"},
        {"Arabic replacement text over glyphs without Unicode",
         "BT /F3 10 Tf 100 200 Td /Span << /ActualText <FEFF06270628> >> BDC <0102> Tj EMC ET", "",
         "\u0627\u0628"},
        {"glyphs drawn twice", "BT /F1 10 Tf 20 250 Td (Bold) Tj ET BT /F1 10 Tf 20.3 250 Td (Bold) Tj ET", "",
         "Bold"},
        {"an empty page", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_of(c.content, c.entries), c.expected);
    }
}

TEST(TextExtraction, SizesAndErrors) {
    const test::Doc d = test::page_document("", "/Rotate 90");
    auto page = extract_page_filtered(d.doc, d.pages, 0, {}, {});
    ASSERT_TRUE(page);
    EXPECT_FLOAT_EQ(page->width, 300);
    EXPECT_FLOAT_EQ(page->height, 400);
    EXPECT_EQ(extract_page_filtered(d.doc, d.pages, 1, {}, {}).error(), "the page could not be read");

    auto off = extract("", "/MediaBox [0 0 100 100] /CropBox [200 200 300 300]");
    ASSERT_TRUE(off);
    EXPECT_FLOAT_EQ(off->width, 595.2756f);
    EXPECT_FLOAT_EQ(off->height, 841.8898f);
}

TEST(TextExtraction, GlyphBoxesAndDirections) {
    auto page = extract("BT /F1 10 Tf 20 250 Td (A) Tj ET BT /F1 10 Tf 0 1 -1 0 200 50 Tm (B) Tj ET");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->glyphs.size(), 2u);
    const TextGlyph& a = page->glyphs[0];
    EXPECT_EQ(a.text, "A");
    EXPECT_NEAR(a.rect.x0, 20, 1e-3);
    EXPECT_NEAR(a.rect.x1, 20 + 6.67, 1e-3);
    EXPECT_NEAR(a.rect.y0, 300 - 250 - 8, 1e-3);
    EXPECT_NEAR(a.rect.y1, 300 - 250 + 2, 1e-3);
    EXPECT_EQ(a.dir, (Point2{1, 0}));
    // Start-bottom corner first.
    EXPECT_NEAR(a.quad[0].x, 20, 1e-3);
    EXPECT_NEAR(a.quad[0].y, 52, 1e-3);
    const TextGlyph& b = page->glyphs[1];
    EXPECT_EQ(b.text, "B");
    EXPECT_NEAR(b.dir.x, 0, 1e-6);
    EXPECT_NEAR(b.dir.y, -1, 1e-6);
}

TEST(TextExtraction, ExclusionsAndMixedSpans) {
    const std::string table = "BT /F1 10 Tf 20 250 Td (keep) Tj /TD BMC ( cell) Tj EMC ET";
    EXPECT_EQ(extract(table)->text(), "keep cell");
    TextExclusions tables;
    tables.exclude_tables = true;
    EXPECT_EQ(extract(table, "", tables)->text(), "keep");

    const std::string span =
        "BT /F1 10 Tf 20 250 Td /Span << /ActualText (both) >> BDC (in) Tj /TD BMC (out) Tj EMC EMC ET";
    EXPECT_EQ(extract(span, "", tables).error(), MIXED_SPAN);
    EXPECT_EQ(extract(span)->text(), "both");

    TextExclusions by_id;
    by_id.excluded_mcids = {7};
    EXPECT_EQ(extract("BT /F1 10 Tf 20 250 Td /P << /MCID 7 >> BDC (gone) Tj EMC (here) Tj ET", "", by_id)
                  ->text(),
              "here");
    TextExclusions figures;
    figures.exclude_figures = true;
    const std::string invisible = "BT /F1 10 Tf 20 250 Td (seen) Tj 3 Tr ( hidden) Tj ET";
    EXPECT_EQ(extract(invisible)->text(), "seen hidden");
    EXPECT_EQ(extract(invisible, "", figures)->text(), "seen");
    // An EMC without its BMC leaves the depth alone.
    EXPECT_EQ(extract("EMC EMC BT /F1 10 Tf 20 250 Td (fine) Tj ET")->text(), "fine");
}

TEST(TextExtraction, QualityOfNormalGarbledAndOcrLayerPages) {
    auto normal = extract("BT /F1 10 Tf 20 250 Td (Plain readable words) Tj ET");
    auto garbled = extract("BT /F3 10 Tf 20 250 Td <010203040506> Tj ET");
    // A scan: garbled native text and an invisible recognised layer.
    auto scanned = extract(
        "BT /F3 10 Tf 20 250 Td <0102030405> Tj ET "
        "/OCR BMC BT 3 Tr /F1 10 Tf 20 200 Td (Recognised words) Tj ET EMC");
    ASSERT_TRUE(normal && garbled && scanned);

    const TextQuality qn = quality(*normal), qg = quality(*garbled), qs = quality(*scanned);
    EXPECT_FALSE(qn.garbled);
    EXPECT_EQ(qn.suspicious, 0u);
    EXPECT_EQ(qn.alphanumeric, qn.chars);
    EXPECT_TRUE(qg.garbled);
    EXPECT_EQ(qg.suspicious, qg.chars);
    EXPECT_FALSE(qs.garbled);
    EXPECT_TRUE(scanned->ocr_only);
    EXPECT_EQ(scanned->text(), "Recognised words");
    EXPECT_FALSE(normal->ocr_only);
}

} // namespace
} // namespace quillery::text
