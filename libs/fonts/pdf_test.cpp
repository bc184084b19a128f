#include "fonts/pdf.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "fonts/encoding_cmap.hpp"

#include "fonts/test_font_doc.hpp"
#include "fonts/test_sfnt.hpp"

namespace quillery::fonts {
namespace {

using test::FontDoc;

Metrics read(std::string font, FontDoc fixture = {}) {
    const auto& doc = fixture.open(std::move(font));
    return Metrics::from_dict(doc, fixture.font());
}

Metrics read_only_metrics(std::string font, FontDoc fixture = {}) {
    const auto& doc = fixture.open(std::move(font));
    return Metrics::read_metrics(doc, fixture.font());
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// ---- Reading widths, descriptors and Encoding CMaps ----

TEST(ReadMetrics, SimpleFontsWithoutWidthsTakeAStandardTable) {
    struct Case {
        const char* font;
        std::optional<Std14> standard;
    };
    const Case cases[] = {
        {"<< /Type /Font /BaseFont /Times-Bold >>", Std14::TimesBold},
        {"<< /Type /Font /Subtype /TrueType /BaseFont /Whatever >>", Std14::Helvetica},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Widths [] >>", Std14::TimesBold},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /FirstChar 32 /Widths [250] >>",
         std::nullopt},
        {"<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] >>", std::nullopt},
        {"<< /Type /Font /Subtype /Type0 /BaseFont /Times-Bold >>", std::nullopt},
    };
    for (const Case& c : cases) {
        const Metrics m = read_only_metrics(c.font);
        EXPECT_EQ(m.standard, c.standard) << c.font;
    }
}

TEST(ReadMetrics, SubtypeMissingWidthAndDw) {
    const Metrics plain = read_only_metrics("<< /Type /Font /BaseFont /Helvetica >>");
    EXPECT_FALSE(plain.composite);
    EXPECT_EQ(plain.code_space.kind, Codes::Kind::OneByte);
    EXPECT_EQ(plain.missing_width, 0);

    FontDoc with_descriptor;
    with_descriptor.object(5, "<< /Type /FontDescriptor /Flags 32 >>");
    EXPECT_EQ(read_only_metrics("<< /Type /Font /Subtype /TrueType /FontDescriptor 5 0 R >>",
                                with_descriptor)
                  .missing_width,
              0);
    FontDoc with_missing;
    with_missing.object(5, "<< /Type /FontDescriptor /MissingWidth 333 >>");
    EXPECT_EQ(read_only_metrics("<< /Subtype /TrueType /FontDescriptor 5 0 R >>", with_missing)
                  .missing_width,
              333);

    const Metrics composite = read_only_metrics(
        "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType2 >>] "
        ">>");
    EXPECT_TRUE(composite.composite);
    EXPECT_EQ(composite.missing_width, 1000);
    EXPECT_FALSE(composite.has_dw);
    EXPECT_EQ(composite.code_space.kind, Codes::Kind::TwoByte);
    EXPECT_TRUE(composite.cid_ranges.entries.empty());
    EXPECT_DOUBLE_EQ(composite.width(7), 1.0);

    FontDoc indirect;
    indirect.object(6, "[<< /Subtype /CIDFontType0 /DW 7 0 R >>]").object(7, "400");
    const Metrics dw = read_only_metrics("<< /Subtype /Type0 /DescendantFonts 6 0 R >>", indirect);
    EXPECT_TRUE(dw.has_dw);
    EXPECT_EQ(dw.missing_width, 400);
}

TEST(ReadMetrics, WArrays) {
    struct Case {
        const char* w;
        std::vector<std::pair<std::uint32_t, std::optional<double>>> expected; // CID, width
    };
    const Case cases[] = {
        {"[1 [500 600] 10 20 300]",
         {{1, 500},
          {2, 600},
          {3, std::nullopt},
          {9, std::nullopt},
          {10, 300},
          {20, 300},
          {21, std::nullopt}}},
        {"[5 [100 /x 300]]", {{5, 100}, {6, std::nullopt}, {7, 300}}},
        {"[/a 1 2 3]", {{1, std::nullopt}, {2, std::nullopt}}},
        {"[1 10 100 5 20 200]", {{5, 100}, {10, 100}, {11, 200}, {20, 200}}},
        {"[3 [0]]", {{3, 0}}},
        {"[-5 [7] 4294967295 [8 9]]", {{0, 7}, {4294967295u, 8}}},
        {"[1 /x 2 3 4 5 6]", {{1, std::nullopt}, {2, std::nullopt}, {4, 5}}},
        {"[10 [1 2] 20 30 /x 40 [5]]", {{10, 1}, {11, 2}, {20, std::nullopt}, {40, 5}}},
    };
    for (const Case& c : cases) {
        const Metrics m = read_only_metrics(fmt::format(
            "<< /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType2 /W {} >>] >>", c.w));
        for (const auto& [cid, width] : c.expected) {
            std::optional<double> got;
            if (const auto it = m.cid_widths.find(cid); it != m.cid_widths.end())
                got = it->second;
            else if (const auto* e = m.cid_width_ranges.find(cid))
                got = e->value;
            EXPECT_EQ(got, width) << c.w << " CID " << cid;
        }
    }
}

TEST(ReadMetrics, EncodingCMapStreams) {
    FontDoc fixture;
    fixture.stream(5, "",
                   "/CIDInit /ProcSet findresource begin\n"
                   "2 begincodespacerange <8140> <9FFC> <00> <80> endcodespacerange\n"
                   "1 begincodespacerange <00> <0000> endcodespacerange\n"
                   "2 begincidrange <20> <7E> 1 <8140> <817E> +633 endcidrange\n"
                   "1 begincidchar <8180> 700 endcidchar\n"
                   "1 begincidrange <41> <42> 9999 endcidrange\n"
                   "1 begincidrange <50> <51> x endcidrange\n");
    const Metrics m = read(
        "<< /Subtype /Type0 /Encoding 5 0 R /DescendantFonts [<< /Subtype /CIDFontType0 >>] >>",
        std::move(fixture));
    ASSERT_EQ(m.code_space.kind, Codes::Kind::Ranges);
    ASSERT_EQ(m.code_space.ranges.size(), 2u); // the entry of mixed lengths is dropped
    EXPECT_EQ(m.code_space.ranges[0], (CodeRange{1, bytes({0x00}), bytes({0x80})}));
    EXPECT_EQ(m.code_space.ranges[1], (CodeRange{2, bytes({0x81, 0x40}), bytes({0x9F, 0xFC})}));
    EXPECT_EQ(m.code_len, 2u);
    EXPECT_EQ(m.cid(0x41), 34u); // the first listed range wins over the later <41> <42>
    EXPECT_EQ(m.cid(0x8141), 634u);
    EXPECT_EQ(m.cid(0x8180), 700u);
    EXPECT_EQ(m.cid(0x50), 49u);
    EXPECT_EQ(m.cid(0x9000), 0u); // not covered

    // Split: 41 | 8140 | FF (no range: the first range's length).
    const auto codes = m.codes(bytes({0x41, 0x81, 0x40, 0xFF}));
    EXPECT_THAT(codes, ::testing::ElementsAre(std::pair<std::uint32_t, std::size_t>{0x41, 1},
                                              std::pair<std::uint32_t, std::size_t>{0x8140, 2},
                                              std::pair<std::uint32_t, std::size_t>{0xFF, 1}));
}

TEST(ReadMetrics, CMapLimitsKeepTheFirstEntries) {
    std::string text = "begincodespacerange\n";
    for (std::size_t i = 0; i <= MAX_CODESPACE_RANGES; ++i)
        text += fmt::format("<{:02X}> <{:02X}>\n", i % 256, i % 256);
    text += "endcodespacerange\nbegincidchar\n";
    for (std::size_t i = 0; i <= MAX_CID_RANGES; ++i) text += fmt::format("<{:04X}> {}\n", i, i);
    text += "endcidchar\n";
    Metrics m = Metrics::fallback();
    parse_cmap(base::as_span(text), m);
    EXPECT_EQ(m.code_space.ranges.size(), MAX_CODESPACE_RANGES);
    EXPECT_EQ(m.cid_ranges.entries.size(), MAX_CID_RANGES);
    EXPECT_EQ(m.cid_ranges.entries.back().first, MAX_CID_RANGES - 1);
}

TEST(ReadMetrics, PredefinedCMapsGiveCodeSpaceAndCids) {
    if (!predefined_cmap("90ms-RKSJ-H")) GTEST_SKIP() << "poppler-data is not installed";
    const Metrics rksj = read(
        "<< /Subtype /Type0 /Encoding /90ms-RKSJ-H /DescendantFonts [<< /Subtype /CIDFontType0 "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >>] >>");
    ASSERT_EQ(rksj.code_space.kind, Codes::Kind::Ranges);
    EXPECT_EQ(rksj.code_len, 2u);
    // "A" is one byte, Hiragana A (0x82A0) two.
    const auto codes = rksj.codes(bytes({0x41, 0x82, 0xA0}));
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[1].first, 0x82A0u);
    EXPECT_EQ(rksj.cid(0x41), 264u); // the half-width roman of Adobe-Japan1
    EXPECT_EQ(rksj.text(0x82A0), "\u3042");
    EXPECT_EQ(rksj.text(0x41), "A");

    // The vertical CMap uses the horizontal one and overrides a few codes.
    const auto vertical = predefined_cmap("90ms-RKSJ-V");
    ASSERT_TRUE(vertical);
    Metrics v = Metrics::fallback();
    v.composite = true;
    v.cid_ranges.entries = vertical->cids;
    v.cid_ranges.rebuild();
    EXPECT_EQ(v.cid(0x41), 264u);               // from 90ms-RKSJ-H
    EXPECT_NE(v.cid(0x8141), rksj.cid(0x8141)); // the vertical comma

    const Metrics ucs2 = read(
        "<< /Subtype /Type0 /Encoding /UniJIS-UCS2-H /DescendantFonts [<< /Subtype /CIDFontType0 "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> >>] >>");
    EXPECT_EQ(ucs2.text(0x65E5), "\u65E5");

    EXPECT_FALSE(predefined_cmap("../../etc/passwd"));
    EXPECT_FALSE(predefined_cmap("No-Such-CMap"));
}

TEST(ReadMetrics, DescriptorValues) {
    struct Case {
        const char* descriptor;
        double ascent, descent;
        bool italic, bold;
    };
    const Case cases[] = {
        {"<< /Ascent 2000 /Descent -800 >>", 1.5, -0.6, false, false},
        {"<< /Ascent 200 /Descent -20 >>", 0.9, -0.25, false, false},
        {"<< /Ascent 750 /Descent -200 >>", 0.75, -0.2, false, false},
        {"<< /Flags 64 /ItalicAngle 0 >>", 0.9, -0.25, true, false},
        {"<< /ItalicAngle -12 >>", 0.9, -0.25, true, false},
        {"<< /ItalicAngle 0.05 >>", 0.9, -0.25, false, false},
        {"<< /FontWeight 700 >>", 0.9, -0.25, false, true},
        {"<< /Flags 262144 >>", 0.9, -0.25, false, true},
        {"<< /Flags 5000000000 >>", 0.9, -0.25, false, false},
        {"<< /Flags 4294967295 >>", 0.9, -0.25, true, true},
    };
    for (const Case& c : cases) {
        FontDoc fixture;
        fixture.object(5, c.descriptor);
        const Metrics m =
            read_only_metrics("<< /Subtype /TrueType /FontDescriptor 5 0 R >>", std::move(fixture));
        EXPECT_DOUBLE_EQ(m.ascent, c.ascent) << c.descriptor;
        EXPECT_DOUBLE_EQ(m.descent, c.descent) << c.descriptor;
        EXPECT_EQ(m.italic, c.italic) << c.descriptor;
        EXPECT_EQ(m.bold, c.bold) << c.descriptor;
    }
}

TEST(ReadMetrics, Type3MatrixAndBox) {
    const Metrics m = read_only_metrics(
        "<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 -20 80 90] "
        "/FontDescriptor << /Flags 4 >> /FirstChar 0 /Widths [50] >>");
    EXPECT_DOUBLE_EQ(m.scale, 0.01);
    EXPECT_DOUBLE_EQ(m.ascent, 0.9);
    EXPECT_DOUBLE_EQ(m.descent, -0.2);
    EXPECT_DOUBLE_EQ(m.width(0), 0.5);
    EXPECT_FALSE(m.standard);

    const Metrics with_ascent = read_only_metrics(
        "<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 -20 80 90] "
        "/FontDescriptor << /Ascent 800 >> >>");
    EXPECT_DOUBLE_EQ(with_ascent.ascent, 0.8);
    EXPECT_DOUBLE_EQ(with_ascent.descent, -0.2);

    const Metrics five = read_only_metrics("<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0] >>");
    EXPECT_DOUBLE_EQ(five.scale, 0.001);
}

TEST(ReadMetrics, FallbackIsHelveticaWithAsciiText) {
    const Metrics m = Metrics::fallback();
    EXPECT_EQ(m.standard, Std14::Helvetica);
    EXPECT_EQ(m.name, "Helvetica");
    EXPECT_DOUBLE_EQ(m.width('a'), 0.556);
    EXPECT_EQ(m.unicode.text('a'), "a");
    EXPECT_FALSE(m.unicode.text(31));
    EXPECT_EQ(m.encode("Hi"), base::to_vector("Hi"));
}

// ---- Splitting, widths, shown characters and encoding ----

TEST(MeasureText, SplittingIntoCodes) {
    Metrics two = Metrics::fallback();
    two.code_space.kind = Codes::Kind::TwoByte;
    EXPECT_THAT(two.codes(bytes({0x00, 0x41, 0x42})),
                ::testing::ElementsAre(std::pair<std::uint32_t, std::size_t>{0x41, 2},
                                       std::pair<std::uint32_t, std::size_t>{0x42, 1}));
    EXPECT_TRUE(two.codes(std::string()).empty());

    Metrics four = Metrics::fallback();
    four.code_space = {Codes::Kind::Ranges,
                       {{4, bytes({0, 0, 0, 0}), bytes({255, 255, 255, 255})}}};
    EXPECT_THAT(four.codes(bytes({1, 2, 3, 4, 5, 6})),
                ::testing::ElementsAre(std::pair<std::uint32_t, std::size_t>{0x01020304, 4},
                                       std::pair<std::uint32_t, std::size_t>{0x0506, 2}));
}

TEST(MeasureText, SimpleFontWidthsAndShownCharacters) {
    const Metrics m = read("<< /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /Widths [250 0 "
                           "500] /FontDescriptor << /MissingWidth 100 >> >>");
    EXPECT_DOUBLE_EQ(m.width(32), 0.25);
    EXPECT_DOUBLE_EQ(m.width(33), 0);
    EXPECT_DOUBLE_EQ(m.width(34), 0.5);
    EXPECT_DOUBLE_EQ(m.width(40), 0.1);
    EXPECT_TRUE(m.shows(32, U' '));
    EXPECT_FALSE(m.shows(33, U'!'));
    EXPECT_TRUE(m.shows(34, U'"'));
    EXPECT_FALSE(m.shows(34, U'#'));
    EXPECT_FALSE(m.shows(40, U'(')); // outside Widths, with Widths present
}

TEST(MeasureText, StandardWidthsFollowTheEncoding) {
    // Code 200 stands for the Euro: measured as WinAnsi 0x80 (556), not as
    // the Egrave at 200 (667).
    const Metrics m = read("<< /BaseFont /Helvetica /Encoding << /Differences [200 /Euro] >> >>");
    EXPECT_DOUBLE_EQ(m.width(200), 0.556);
    EXPECT_DOUBLE_EQ(m.width(0x80), 0.556); // StandardEncoding gives 0x80 nothing
    EXPECT_DOUBLE_EQ(m.width('W'), 0.944);
    EXPECT_DOUBLE_EQ(m.width(1), 0); // no width anywhere: MissingWidth 0

    const Metrics symbol = read("<< /BaseFont /Symbol >>");
    EXPECT_DOUBLE_EQ(symbol.width('a'), 0.631); // alpha, by the font's own code
    EXPECT_TRUE(symbol.shows(0xA0, U'\u20AC') == false);
}

TEST(MeasureText, CompositeShownCharacters) {
    struct Case {
        const char* name;
        const char* extra; // descendant entries
        std::uint32_t cid;
        bool shows;
    };
    const Case cases[] = {
        {"Font", "/W [3 [0]]", 3, true},
        {"Font", "/W [3 [0]]", 0, false},
        {"Font", "", 5, true},
        {"ABCDEF+Font", "", 5, false},        // subset, no DW, no outlines known
        {"ABCDEF+Font", "/DW 1000", 5, true}, // subset, DW decides when no outlines known
        {"ABCDEF+Font", "/W [5 5 700]", 5, true},
    };
    for (const Case& c : cases) {
        FontDoc fixture;
        fixture.stream(5, "", "beginbfrange <0000> <00FF> <4E00> endbfrange");
        const Metrics m =
            read(fmt::format("<< /Subtype /Type0 /BaseFont /{} /Encoding /Identity-H "
                             "/ToUnicode 5 0 R /DescendantFonts [<< /Subtype /CIDFontType2 "
                             "{} >>] >>",
                             c.name, c.extra),
                 std::move(fixture));
        const char32_t text = 0x4E00 + c.cid;
        EXPECT_EQ(m.shows(c.cid, text), c.shows) << c.name << " " << c.extra << " " << c.cid;
        EXPECT_FALSE(m.shows(c.cid, text + 1));
    }
}

TEST(MeasureText, Encoding) {
    FontDoc fixture;
    fixture.stream(5, "",
                   "beginbfchar <0041> <0041> <0005> <0041> <0010> <0042> endbfchar\n"
                   "beginbfrange <0100> <0110> <0061> <0200> <0201> <D83DDE00> endbfrange\n");
    const Metrics m =
        read("<< /Subtype /Type0 /BaseFont /Font /Encoding /Identity-H /ToUnicode 5 0 R "
             "/DescendantFonts [<< /Subtype /CIDFontType2 /DW 1000 >>] >>",
             std::move(fixture));
    EXPECT_EQ(m.code_len, 2u);
    EXPECT_EQ(m.encode(""), base::ByteVector{});
    EXPECT_EQ(m.encode("A"), (base::ByteVector{0x00, 0x05})); // the lower of 0x05 and 0x41
    EXPECT_EQ(m.encode("AB"), (base::ByteVector{0x00, 0x05, 0x00, 0x10}));
    EXPECT_EQ(m.encode("b"), (base::ByteVector{0x01, 0x01})); // through the bfrange
    EXPECT_EQ(m.encode("\U0001F601"), (base::ByteVector{0x02, 0x01}));
    EXPECT_FALSE(m.encode("Az")); // z is past the range
    EXPECT_FALSE(m.encode("\u0416"));

    Metrics simple = read("<< /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    EXPECT_EQ(simple.encode("\u20AC a"), (base::ByteVector{0x80, 0x20, 0x61}));
    EXPECT_FALSE(simple.encode("\u0416"));

    simple.code_len = 2;
    EXPECT_EQ(simple.encode("A"), (base::ByteVector{0x00, 0x41}));
}

TEST(MeasureText, KeepHoldsTheLowestCode) {
    EncoderMap map;
    keep(map, U'a', 9);
    keep(map, U'a', 3);
    keep(map, U'a', 7);
    EXPECT_EQ(map.at(U'a'), 3u);
}

// ---- Names, text maps and embedded program facts ----

TEST(FromDict, NamesSubsetTagsAndStyles) {
    struct Case {
        const char* font;
        const char* name;
        bool subset, bold, italic;
    };
    const Case cases[] = {
        {"<< /BaseFont /ABCDEF+Sans-BoldItalic >>", "ABCDEF+Sans-BoldItalic", true, true, true},
        {"<< /BaseFont /ABCDE+Sans-Oblique >>", "ABCDE+Sans-Oblique", false, false, true},
        {"<< /BaseFont /abcdef+Sans-Black >>", "abcdef+Sans-Black", false, true, false},
        {"<< /BaseFont /Bold+Sans >>", "Bold+Sans", false, false, false},
        {"<< /BaseFont /Foo-SemiBold >>", "Foo-SemiBold", false, true, false},
        {"<< /BaseFont /Foo-Slanted >>", "Foo-Slanted", false, false, true},
        {"<< /BaseFont /F#C3#28 >>", "F\xEF\xBF\xBD(", false, false, false},
        {"<< /Subtype /Type3 /FontDescriptor << /FontName /My-Heavy >> >>", "My-Heavy", false, true,
         false},
        {"<< /Subtype /Type3 >>", "", false, false, false},
        {"<< /Subtype /TrueType /FontDescriptor << /FontName /My-Heavy >> >>", "", false, false,
         false},
    };
    for (const Case& c : cases) {
        const Metrics m = read(c.font);
        EXPECT_EQ(m.name, c.name) << c.font;
        EXPECT_EQ(m.subset, c.subset) << c.font;
        EXPECT_EQ(m.bold, c.bold) << c.font;
        EXPECT_EQ(m.italic, c.italic) << c.font;
    }
}

TEST(FromDict, BaseEncodingsAndDifferences) {
    const Metrics d =
        read("<< /BaseFont /Helvetica /Encoding << /Differences [1 /A /B 65 /notaname] >> >>");
    EXPECT_EQ(d.unicode.text(1), "A");
    EXPECT_EQ(d.unicode.text(2), "B");
    EXPECT_FALSE(d.unicode.text(65));
    EXPECT_EQ(d.unicode.text(66), "B");
    EXPECT_EQ(d.unicode.text(0x27), "\u2019"); // StandardEncoding quoteright
    EXPECT_EQ(d.encode("A"), (base::ByteVector{1}));

    struct Case {
        const char* font;
        std::uint32_t code;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"<< /BaseFont /Symbol >>", 'a', std::nullopt},
        {"<< /BaseFont /Symbol /Encoding << /Differences [97 /alpha /a] >> >>", 98, "a"},
        {"<< /BaseFont /X /Encoding /MacExpertEncoding >>", 'a', std::nullopt},
        {"<< /BaseFont /X /Encoding /MacRomanEncoding >>", 0xDB, "\u20AC"},
        {"<< /BaseFont /X /Encoding /WinAnsiEncoding >>", 0xA0, " "},
        {"<< /BaseFont /X /Encoding /WinAnsiEncoding >>", 0x81, std::nullopt},
        {"<< /BaseFont /X /Encoding /NoSuchEncoding >>", 0xAE, "\uFB01"},
        {"<< /BaseFont /X /Encoding << /BaseEncoding /WinAnsiEncoding >> >>", 0x80, "\u20AC"},
        {"<< /BaseFont /X /Encoding << /Differences [-4 /B] >> >>", 0, "B"},
        {"<< /BaseFont /X /Encoding << /Differences [5 /f_i 6 (x) /uni0041] >> >>", 5, "fi"},
        {"<< /BaseFont /X /Encoding << /Differences [5 /f_i 6 (x) /uni0041] >> >>", 6, "A"},
        {"<< /BaseFont /X /Encoding << /Differences [5 /.notdef] >> >>", 5, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.font).unicode.text(c.code), c.text) << c.font;
}

TEST(FromDict, ToUnicodeNamesAndStreams) {
    EXPECT_EQ(read("<< /BaseFont /X /ToUnicode /Identity-H >>").unicode.text(0x4E2D), std::nullopt);
    const Metrics composite =
        read("<< /Subtype /Type0 /ToUnicode /Identity-H /DescendantFonts [<< >>] >>");
    EXPECT_EQ(composite.unicode.text(0x4E2D), "\u4E2D");
    EXPECT_FALSE(composite.unicode.text(0x1F));

    FontDoc fixture;
    fixture.stream(5, "/Filter /FlateDecode", "not flate data");
    const Metrics broken = read("<< /BaseFont /Helvetica /ToUnicode 5 0 R >>", std::move(fixture));
    EXPECT_EQ(broken.unicode.text('a'), "a"); // the encoding still serves

    FontDoc good;
    good.stream(5, "", "beginbfchar <61> <0062> endbfchar");
    EXPECT_EQ(
        read("<< /BaseFont /Helvetica /ToUnicode 5 0 R >>", std::move(good)).unicode.text('a'),
        "b");
}

std::string loca_program(std::vector<std::uint16_t> half_offsets) {
    std::string loca;
    for (const auto o : half_offsets) test::be(loca, o, 2);
    return test::sfnt({{"head", test::head(1000, 0)}, {"loca", loca}});
}

TEST(FromDict, OutlinedCids) {
    const std::string program = loca_program({0, 0, 5, 5, 10}); // bytes 0 0 10 10 20
    struct Case {
        const char* name;
        std::string map_object; // object 7
        std::vector<std::uint64_t> expected;
    };
    const Case cases[] = {
        {"ABCDEF+F", "/Identity", {0b1010}},
        {"ABCDEF+F", "null", {0b1010}},
        {"ABCDEF+F", "<< /Length 3 >> stream\nabc\nendstream", {0b1}},
        {"ABCDEF+F", "42", {}},
        {"F", "/Identity", {}}, // only subsets are looked at
    };
    for (const Case& c : cases) {
        FontDoc fixture;
        fixture.stream(6, "", program).object(5, "<< /FontFile2 6 0 R >>");
        if (c.map_object.starts_with("<<")) {
            // A three-byte map: glyph 0x6162 for CID 0; outlines only through glyph 3.
            fixture.stream(7, "", bytes({0, 1, 2}));
        } else {
            fixture.object(7, c.map_object);
        }
        const Metrics m = read(fmt::format("<< /Subtype /Type0 /BaseFont /{} /DescendantFonts "
                                           "[<< /FontDescriptor 5 0 R /CIDToGIDMap 7 0 R >>] >>",
                                           c.name),
                               std::move(fixture));
        EXPECT_EQ(m.outlined_cids, c.expected) << c.name << " " << c.map_object;
    }
    // With the map <00 01 02>: CID 0 maps to glyph 1, which has an outline.
    EXPECT_EQ(bit_set_below_64k({1, 3}), (std::vector<std::uint64_t>{0b1010}));
    EXPECT_EQ(bit_set_below_64k({65535, 65536}).size(), 1024u);
    EXPECT_TRUE(bit_set_below_64k({65536}).empty());
}

TEST(FromDict, WidthsFromTheEmbeddedProgram) {
    const auto [hhea, hmtx] = test::hmetrics({500, 1024, 2048});
    const std::string program = test::sfnt({
        {"head", test::head(2048)},
        {"hhea", hhea},
        {"hmtx", hmtx},
        {"maxp", test::maxp(3)},
        {"cmap", test::cmap({{3, 10, test::format12({{0x41, 1}, {0xF042, 2}})}})},
    });
    for (const char* name : {"Arial", "ABCDEF+Arial"}) {
        FontDoc fixture;
        fixture.stream(6, "", program).object(5, "<< /FontFile2 6 0 R >>");
        const Metrics m =
            read(fmt::format("<< /Subtype /TrueType /BaseFont /{} /FontDescriptor 5 0 R >>", name),
                 std::move(fixture));
        ASSERT_EQ(m.widths.size(), 256u) << name;
        EXPECT_EQ(m.first_char, 0u);
        EXPECT_DOUBLE_EQ(m.width('A'), 0.5) << name;
        EXPECT_DOUBLE_EQ(m.width('B'), 1.0) << name; // the code plus 0xF000
        // Unmapped: glyph 0 for a whole font, nothing for a subset.
        EXPECT_DOUBLE_EQ(m.width('C'), m.subset ? 0.0 : 500 / 2048.0) << name;
    }
}

TEST(FromDict, LegacyIndicFonts) {
    struct Case {
        const char* name;
        bool indic_text;
        bool legacy;
    };
    const Case cases[] = {
        {"KrutiDev010", true, true},   {"ABCDEF+KRUTI-Dev", true, true},
        {"KrutiDev010", false, false}, {"DV-TTYogesh", true, true},
        {"dv-ttyogesh", true, true},   {"TTdv-Yogesh", true, false},
        {"Mangal", true, false},       {"APS-DV-Prakash", true, true},
    };
    for (const Case& c : cases) {
        FontDoc fixture;
        fixture.stream(5, "",
                       c.indic_text ? "beginbfrange <41> <42> <0915> endbfrange"
                                    : "beginbfchar <41> <0041> endbfchar");
        const Metrics m =
            read(fmt::format("<< /BaseFont /{} /ToUnicode 5 0 R >>", c.name), std::move(fixture));
        EXPECT_EQ(m.legacy_indic, c.legacy) << c.name;
    }
}

} // namespace
} // namespace quillery::fonts
