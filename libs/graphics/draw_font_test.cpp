#include "graphics/draw_font.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "base/siphash.hpp"
#include "fonts/std14_metrics.hpp"
#include "graphics/draw_font_data.hpp"
#include "graphics/draw_font_encoding.hpp"
#include "graphics/draw_font_face.hpp"
#include "graphics/draw_font_test_support.hpp"
#include "graphics/predefined_cmaps.hpp"
#include "graphics/test_support.hpp"

namespace quillery::graphics {
namespace {

using test::FtFace;

cos::Dict font_dict(const cos::Document& doc, std::uint32_t num = 100) {
    return doc.dict(cos::Object(cos::ObjRef{num, 0})).value();
}

SharedDrawFont load(const cos::Document& doc, const FontResolvers& resolvers = {},
                    std::uint32_t num = 100) {
    auto font = load_font(doc, font_dict(doc, num), resolvers);
    EXPECT_TRUE(font) << (font ? "" : font.error().text());
    return font ? *font : nullptr;
}

cos::Document one_font(std::string_view font) {
    return test::Objects().object(100, font).open();
}

// The URW face that the default resolver gives for a standard font.
std::string urw_bytes(fonts::Std14 font) {
    static const char* files[] = {"NimbusSans-Regular.t1",   "NimbusSans-Bold.t1",
                                  "NimbusSans-Italic.t1",    "NimbusSans-BoldItalic.t1",
                                  "NimbusRoman-Regular.t1",  "NimbusRoman-Bold.t1",
                                  "NimbusRoman-Italic.t1",   "NimbusRoman-BoldItalic.t1",
                                  "NimbusMonoPS-Regular.t1", "NimbusMonoPS-Bold.t1",
                                  "NimbusMonoPS-Italic.t1",  "NimbusMonoPS-BoldItalic.t1",
                                  "StandardSymbolsPS.t1",    "D050000L.t1"};
    return testing::read_file(test::URW / files[font.index()]);
}

bool have_urw() {
    return std::filesystem::exists(test::URW / "NimbusSans-Regular.t1");
}

#define REQUIRE_URW()                                                                              \
    if (!have_urw()) GTEST_SKIP() << "fonts-urw-base35 is missing"

// ---- Standard fonts and simple encodings ----

TEST(DrawFontStandard, EveryStandardFontShowsItsGlyphsWithTheCore14Widths) {
    REQUIRE_URW();
    struct Case {
        fonts::Std14 font;
        std::uint8_t code;
        const char* glyph;
    };
    const Case cases[] = {
        {fonts::Std14::Helvetica, 'A', "A"},
        {fonts::Std14::HelveticaBold, 'g', "g"},
        {fonts::Std14::HelveticaOblique, 0x27, "quoteright"}, // StandardEncoding
        {fonts::Std14::HelveticaBoldOblique, 0xE1, "AE"},
        {fonts::Std14::TimesRoman, 'W', "W"},
        {fonts::Std14::TimesBold, 0x60, "quoteleft"},
        {fonts::Std14::TimesItalic, 0xAE, "fi"},
        {fonts::Std14::TimesBoldItalic, '&', "ampersand"},
        {fonts::Std14::Courier, 'm', "m"},
        {fonts::Std14::CourierBold, ' ', "space"},
        {fonts::Std14::CourierOblique, 'Z', "Z"},
        {fonts::Std14::CourierBoldOblique, '0', "zero"},
        {fonts::Std14::Symbol, 'a', "alpha"},
        {fonts::Std14::ZapfDingbats, 'n', "a73"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.font.base_font()));
        auto font = standard_font(c.font, {});
        ASSERT_TRUE(font) << font.error().text();
        const Glyph glyph = (*font)->glyph(c.code);
        ASSERT_EQ(glyph.kind(), Glyph::Kind::Outline);
        FtFace ft(urw_bytes(c.font));
        EXPECT_EQ(ft.name(glyph.id()), c.glyph);
        EXPECT_EQ((*font)->font_matrix(), (content::Matrix{0.001, 0, 0, 0.001, 0, 0}));
        EXPECT_TRUE((*font)->substituted());
        // The URW programs repeat the core-14 metrics glyph for glyph; for
        // codes that WinAnsiEncoding places alike the table gives the width.
        if (c.code >= 'A' && c.code <= 'z' && c.code != 0x27 && c.code != 0x60) {
            EXPECT_DOUBLE_EQ((*font)->width(c.code),
                             fonts::std14_metrics::WIDTHS[c.font.index()][c.code] / 1000.0);
        }
    }
}

TEST(DrawFontStandard, GlyphsWithoutOutlinesAndUnencodedCodes) {
    REQUIRE_URW();
    auto font = standard_font(fonts::Std14::Helvetica, {});
    ASSERT_TRUE(font);
    EXPECT_TRUE((*font)->glyph(' ').outline()->empty()); // a space has no contours
    EXPECT_FALSE((*font)->glyph('A').outline()->empty());
    // Text by StandardEncoding.
    EXPECT_EQ((*font)->text('A'), "A");
    EXPECT_EQ((*font)->text(0x27), "\u2019");
    EXPECT_EQ((*font)->text(0xE1), "\u00C6");
    EXPECT_EQ((*font)->text(1), std::nullopt);
    auto symbol = standard_font(fonts::Std14::Symbol, {});
    ASSERT_TRUE(symbol);
    EXPECT_EQ((*symbol)->text('a'), std::nullopt); // alpha, not "a"
    // Code 1 is not in StandardEncoding: the .notdef glyph, no advance.
    EXPECT_EQ((*font)->glyph(1).id(), 0u);
    EXPECT_EQ((*font)->width(1), 0.0);
}

TEST(DrawFontEncoding, BaseEncodingsAndDifferencesPickGlyphsByName) {
    REQUIRE_URW();
    struct Case {
        const char* encoding; // the Encoding entry ("" for none)
        std::uint8_t code;
        const char* glyph;
    };
    const Case cases[] = {
        {"", 0x27, "quoteright"},
        {"", 0x60, "quoteleft"},
        {"/WinAnsiEncoding", 0x27, "quotesingle"},
        {"/WinAnsiEncoding", 0x80, "Euro"},
        {"/WinAnsiEncoding", 0x7F, "bullet"}, // unused codes show a bullet
        {"/WinAnsiEncoding", 0xA0, "space"},
        {"/WinAnsiEncoding", 0xAD, "hyphen"},
        {"/WinAnsiEncoding", 0xE9, "eacute"},
        {"/MacRomanEncoding", 0x8A, "adieresis"},
        {"/MacRomanEncoding", 0xCA, "space"},
        {"/StandardEncoding", 0xC1, "grave"},
        {"<< /Differences [65 /B /C] >>", 65, "B"},
        {"<< /Differences [65 /B /C] >>", 66, "C"},
        {"<< /Differences [65 /B /C] >>", 67, "C"},
        {"<< /Differences [65 /B /C] >>", 0x27, "quoteright"},
        {"<< /BaseEncoding /WinAnsiEncoding /Differences [39 /Adieresis] >>", 0x27, "Adieresis"},
        {"<< /BaseEncoding /WinAnsiEncoding /Differences [39 /Adieresis] >>", 0x80, "Euro"},
        {"<< /Differences [65 /zzzz] >>", 65, ".notdef"},
        {"<< /Differences [65 /uni00C4] >>", 65, "Adieresis"}, // through the Unicode map
        {"<< /Differences [/A 66 /eacute 300 /B] >>", 66, "eacute"},
        {"<< /Differences [/A 66 /eacute 300 /B] >>", 65, "A"},
    };
    FtFace ft(urw_bytes(fonts::Std14::Helvetica));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + " code " + std::to_string(c.code));
        std::string dict = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica";
        if (*c.encoding) dict += std::string(" /Encoding ") + c.encoding;
        const auto doc = one_font(dict + " >>");
        const auto font = load(doc);
        ASSERT_TRUE(font);
        EXPECT_EQ(ft.name(font->glyph(c.code).id()), c.glyph);
    }
}

TEST(DrawFontEncoding, SymbolFontsKeepTheirOwnEncodingUnlessOneIsNamed) {
    REQUIRE_URW();
    FtFace ft(urw_bytes(fonts::Std14::Symbol));
    const auto plain = load(one_font("<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(ft.name(plain->glyph('a').id()), "alpha");
    EXPECT_EQ(ft.name(plain->glyph(0xA5).id()), "infinity");
    const auto diff = load(one_font("<< /Type /Font /Subtype /Type1 /BaseFont /Symbol "
                                    "/Encoding << /Differences [97 /beta] >> >>"));
    ASSERT_TRUE(diff);
    EXPECT_EQ(ft.name(diff->glyph('a').id()), "beta");
    EXPECT_EQ(ft.name(diff->glyph('b').id()), "beta"); // the program's own code for beta
}

TEST(DrawFontEncoding, NamesOfTheBaseEncodings) {
    EXPECT_EQ(base_encoding_name(BaseEncoding::Standard, 'A'), "A");
    EXPECT_EQ(base_encoding_name(BaseEncoding::Standard, 0xE8), "Lslash");
    EXPECT_EQ(base_encoding_name(BaseEncoding::Standard, 0x80), "");
    EXPECT_EQ(base_encoding_name(BaseEncoding::WinAnsi, 0x8C), "OE");
    EXPECT_EQ(base_encoding_name(BaseEncoding::WinAnsi, 0x81), "bullet");
    EXPECT_EQ(base_encoding_name(BaseEncoding::WinAnsi, 0x1F), "");
    EXPECT_EQ(base_encoding_name(BaseEncoding::MacRoman, 0xDE), "fi");
    EXPECT_EQ(base_encoding_name(BaseEncoding::MacExpert, 0x41), "");
    EXPECT_EQ(mac_roman_code("Adieresis"), 0x80);
    EXPECT_EQ(mac_roman_code("space"), 0x20);
    EXPECT_EQ(mac_roman_code("notaname"), std::nullopt);
}

TEST(DrawFontEncoding, DifferencesAreReadUpToTheirLimit) {
    // MAX_DIFFERENCES elements are read: a run of names for codes past 255
    // (ignored) and then one for code 200, read only within the limit.
    const auto make = [](std::size_t names_before) {
        std::string d = "<< /Differences [256";
        for (std::size_t i = 0; i < names_before; ++i) d += " /A";
        d += " 200 /B] >>";
        return d;
    };
    // 1 number + 4093 names + "200" + "/B" = 4096 elements: /B is read.
    auto doc =
        one_font("<< /Type /Font /Subtype /Type3 /Encoding " + make(MAX_DIFFERENCES - 3) + " >>");
    EXPECT_EQ(read_simple_encoding(doc, font_dict(doc)).differences[200], "B");
    doc = one_font("<< /Type /Font /Subtype /Type3 /Encoding " + make(MAX_DIFFERENCES - 2) + " >>");
    EXPECT_EQ(read_simple_encoding(doc, font_dict(doc)).differences[200], "");
}

TEST(DrawFontWidths, WidthsMissingWidthAndProgramAdvances) {
    REQUIRE_URW();
    const auto doc = test::Objects()
                         .object(100, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                      "/FirstChar 65 /LastChar 66 /Widths [700 0] "
                                      "/FontDescriptor 101 0 R >>")
                         .object(101, "<< /Type /FontDescriptor /MissingWidth 250 /Flags 32 >>")
                         .object(102, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>")
                         .open();
    const auto with = load(doc);
    ASSERT_TRUE(with);
    EXPECT_DOUBLE_EQ(with->width('A'), 0.7);
    EXPECT_DOUBLE_EQ(with->width('B'), 0.0);
    EXPECT_DOUBLE_EQ(with->width('C'), 0.25); // outside FirstChar..LastChar
    const auto without = load(doc, {}, 102);
    ASSERT_TRUE(without);
    EXPECT_DOUBLE_EQ(without->width('A'), 0.722); // Times-Roman's A
    EXPECT_DOUBLE_EQ(without->width(' '), 0.25);
}

// ---- TrueType character maps ----

using fonts::test::Subtable;

TEST(DrawFontTrueType, SymbolicAndNonsymbolicCharacterMapRules) {
    const std::vector<std::string> names{"", "box", "g2", "g3", "g4", "g5", "g6", "g7", "foo"};
    struct Case {
        const char* label;
        std::vector<Subtable> maps;
        std::string entries; // /Encoding and such
        std::uint32_t flags;
        std::uint8_t code;
        std::uint32_t glyph;
    };
    const std::vector<Case> cases = {
        {"symbolic, (3,0) in the F000 range",
         {{3, 0, test::format4({{0xF041, 3}})}},
         "",
         4,
         0x41,
         3},
        {"symbolic, (3,0) at the code", {{3, 0, test::format4({{0x41, 4}})}}, "", 4, 0x41, 4},
        {"symbolic, (3,0) in the F100 range",
         {{3, 0, test::format4({{0xF141, 5}})}},
         "",
         4,
         0x41,
         5},
        {"symbolic, (1,0)", {{1, 0, fonts::test::format0({{0x41, 5}})}}, "", 4, 0x41, 5},
        {"symbolic, (3,0) before (1,0)",
         {{1, 0, fonts::test::format0({{0x41, 5}})}, {3, 0, test::format4({{0xF041, 3}})}},
         "",
         4,
         0x41,
         3},
        {"no flags, no encoding: symbolic rules, (3,1) at the code",
         {{3, 1, test::format4({{0x41, 6}})}},
         "",
         0,
         0x41,
         6},
        {"nonsymbolic WinAnsi through (3,1) by glyph name",
         {{3, 1, test::format4({{0xC4, 6}, {0x41, 2}})}},
         "/Encoding /WinAnsiEncoding",
         32,
         0xC4,
         6},
        {"nonsymbolic, encoding named, symbolic flag also set",
         {{3, 1, test::format4({{0x2019, 7}})}},
         "/Encoding /WinAnsiEncoding",
         4,
         0x92,
         7},
        {"nonsymbolic without Encoding: StandardEncoding names",
         {{3, 1, test::format4({{0x2019, 7}})}},
         "",
         32,
         0x27,
         7},
        {"nonsymbolic through (1,0) by Mac OS Roman code",
         {{1, 0, fonts::test::format0({{0x80, 7}})}},
         "/Encoding /WinAnsiEncoding",
         32,
         0xC4,
         7},
        {"nonsymbolic, a Differences name only in post",
         {{3, 1, test::format4({{0x41, 2}})}},
         "/Encoding << /Differences [65 /foo] >>",
         32,
         0x41,
         8},
        {"nonsymbolic, name unmapped: falls back to the code in (3,0)",
         {{3, 0, test::format4({{0xF041, 3}})}},
         "/Encoding /WinAnsiEncoding",
         32,
         0x41,
         3},
        {"symbolic with Differences naming a post glyph",
         {{3, 0, test::format4({{0xF042, 3}})}},
         "/Encoding << /Differences [65 /foo] >>",
         4,
         0x41,
         8},
        {"no character map: the code is the glyph", {}, "", 4, 5, 5},
        {"no character map, code beyond the glyphs", {}, "", 4, 50, 0},
        {"unmapped code", {{3, 0, test::format4({{0xF041, 3}})}}, "", 4, 0x42, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string program = test::truetype_program(c.maps, names);
        const auto doc =
            test::Objects()
                .object(100, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Test " +
                                 c.entries + " /FontDescriptor 101 0 R >>")
                .object(101, "<< /Type /FontDescriptor /FontName /ABCDEF+Test /Flags " +
                                 std::to_string(c.flags) + " /FontFile2 102 0 R >>")
                .stream(102, "", program)
                .open();
        const auto font = load(doc);
        ASSERT_TRUE(font);
        EXPECT_FALSE(font->substituted());
        EXPECT_EQ(font->glyph(c.code).id(), c.glyph);
    }
}

TEST(DrawFontTrueType, WidthsFromTheProgramWithoutAWidthsArray) {
    const std::string program =
        test::truetype_program({{3, 0, test::format4({{0xF041, 3}})}}, {"", "a", "b", "c"});
    const auto doc = test::Objects()
                         .object(100, "<< /Type /Font /Subtype /TrueType /BaseFont /T "
                                      "/FontDescriptor 101 0 R >>")
                         .object(101, "<< /Flags 4 /FontFile2 102 0 R >>")
                         .stream(102, "", program)
                         .open();
    const auto font = load(doc);
    ASSERT_TRUE(font);
    EXPECT_DOUBLE_EQ(font->width(0x41), 0.3); // glyph 3 advances 300 units of 1000
    EXPECT_DOUBLE_EQ(font->width(0x42), 0.0);
}

// ---- Composite fonts ----

std::string type0(std::string encoding, std::string descendant_entries) {
    return "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Test /Encoding " + encoding +
           " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Test "
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
           "/FontDescriptor 101 0 R " +
           descendant_entries + " >>] >>";
}

cos::Document composite_doc(const std::string& font, const std::string& program,
                            std::string_view extra_num = {}, std::string_view extra = {}) {
    test::Objects objects;
    objects.object(100, font)
        .object(101, "<< /Type /FontDescriptor /FontName /ABCDEF+Test /Flags 4 "
                     "/FontFile2 102 0 R >>")
        .stream(102, "", program);
    if (!extra_num.empty()) objects.stream(103, "", extra);
    return objects.open();
}

TEST(DrawFontComposite, CidToGidMapIdentityStreamAndDefault) {
    std::vector<std::string> names(10, "g");
    names[0] = "";
    const std::string program = test::truetype_program({}, names);
    // CID 1 → 7, CID 2 → 3, CID 3 → 0; CIDs past the map have no glyph.
    const std::string map("\x00\x00\x00\x07\x00\x03\x00\x00", 8);
    struct Case {
        std::string entries;
        std::uint32_t code;
        std::uint32_t glyph;
    };
    const Case cases[] = {
        {"", 5, 5},
        {"/CIDToGIDMap /Identity", 6, 6},
        {"/CIDToGIDMap 103 0 R", 1, 7},
        {"/CIDToGIDMap 103 0 R", 2, 3},
        {"/CIDToGIDMap 103 0 R", 3, 0},
        {"/CIDToGIDMap 103 0 R", 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries + " code " + std::to_string(c.code));
        const auto doc = composite_doc(type0("/Identity-H", c.entries), program, "map", map);
        const auto font = load(doc);
        ASSERT_TRUE(font);
        EXPECT_TRUE(font->composite());
        EXPECT_FALSE(font->vertical());
        EXPECT_EQ(font->glyph(c.code).id(), c.glyph);
    }
}

TEST(DrawFontComposite, WidthsAndVerticalMetrics) {
    const std::string program = test::truetype_program({}, {"", "a", "b", "c", "d"});
    const auto doc =
        composite_doc(type0("/Identity-V", "/DW 800 /W [1 [500 600] 10 20 300] /DW2 [900 -1100] "
                                           "/W2 [1 [-900 250 800] 10 20 -500 150 700]"),
                      program);
    const auto font = load(doc);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->vertical());
    EXPECT_DOUBLE_EQ(font->width(1), 0.5);
    EXPECT_DOUBLE_EQ(font->width(2), 0.6);
    EXPECT_DOUBLE_EQ(font->width(15), 0.3);
    EXPECT_DOUBLE_EQ(font->width(3), 0.8); // DW
    EXPECT_EQ(font->vertical_metrics(1), (VerticalMetrics{-0.9, 0.25, 0.8}));
    EXPECT_EQ(font->vertical_metrics(12), (VerticalMetrics{-0.5, 0.15, 0.7}));
    // Default: DW2, and half the horizontal width as the x of the position vector.
    EXPECT_EQ(font->vertical_metrics(2), (VerticalMetrics{-1.1, 0.3, 0.9}));
    EXPECT_EQ(font->vertical_metrics(3), (VerticalMetrics{-1.1, 0.4, 0.9}));

    const auto horizontal = load(composite_doc(type0("/Identity-H", ""), program));
    ASSERT_TRUE(horizontal);
    EXPECT_FALSE(horizontal->vertical());
    EXPECT_DOUBLE_EQ(horizontal->width(3), 1.0); // DW defaults to 1000
    EXPECT_EQ(horizontal->vertical_metrics(3), (VerticalMetrics{-1, 0.5, 0.88}));
}

TEST(DrawFontComposite, PredefinedCMapsSplitCodesAndFindCids) {
    if (!std::filesystem::exists("/usr/share/poppler/cMap/Adobe-Japan1/90ms-RKSJ-H"))
        GTEST_SKIP() << "poppler-data is missing";
    const std::string program = test::truetype_program({}, {"", "a"});
    {
        const auto font = load(composite_doc(type0("/90ms-RKSJ-H", ""), program));
        ASSERT_TRUE(font);
        EXPECT_FALSE(font->vertical());
        const auto codes = font->codes(std::string_view("A\x81\x40 \xA1", 5));
        ASSERT_EQ(codes.size(), 4u);
        EXPECT_EQ(codes[0], (ShownCode{0x41, 1, false}));
        EXPECT_EQ(codes[1], (ShownCode{0x8140, 2, false}));
        EXPECT_EQ(codes[2], (ShownCode{0x20, 1, true}));
        EXPECT_EQ(codes[3], (ShownCode{0xA1, 1, false}));
        EXPECT_EQ(font->metrics().cid(0x41), 264u);
        EXPECT_EQ(font->metrics().cid(0x8140), 633u);
    }
    {
        // A usecmap chain: the vertical CMap over its horizontal parent.
        const auto font = load(composite_doc(type0("/90ms-RKSJ-V", ""), program));
        ASSERT_TRUE(font);
        EXPECT_TRUE(font->vertical());
        EXPECT_EQ(font->metrics().cid(0x41), 264u);    // from the parent
        EXPECT_EQ(font->metrics().cid(0x8141), 7887u); // the vertical form
    }
    {
        const auto font = load(composite_doc(type0("/UniJIS-UCS2-H", ""), program));
        ASSERT_TRUE(font);
        const auto codes = font->codes(std::string_view("\x00\x41\x65\xE5", 4));
        ASSERT_EQ(codes.size(), 2u);
        EXPECT_EQ(font->metrics().cid(codes[0].code), 34u);
        EXPECT_EQ(font->metrics().cid(codes[1].code), 3284u);
        // A two-byte 32 is no word space.
        EXPECT_FALSE(font->codes(std::string_view("\x00\x20", 2))[0].word_space);
    }
}

TEST(DrawFontComposite, CMapsComeFromTheResolverWithTheirParents) {
    const std::string program = test::truetype_program({}, {"", "a"});
    std::vector<std::string> asked;
    std::mutex mutex;
    auto resolver = std::make_shared<const CMapResolver>(
        [&](std::string_view name) -> std::optional<base::SharedBuffer> {
            std::lock_guard lock(mutex);
            asked.emplace_back(name);
            std::string text;
            if (name == "Child")
                text = "/Parent usecmap /WMode 1 def 1 begincidrange <0041> <0041> 900 endcidrange";
            else if (name == "Parent")
                text = "1 begincodespacerange <0000> <FFFF> endcodespacerange "
                       "1 begincidrange <0000> <00FF> 10 endcidrange";
            else if (name == "Loop")
                text = "/Loop usecmap 1 begincodespacerange <00> <FF> endcodespacerange";
            else
                return std::nullopt;
            return base::share(base::to_vector(text));
        });
    const FontResolvers resolvers{nullptr, resolver};
    const auto child = load(composite_doc(type0("/Child", ""), program), resolvers);
    ASSERT_TRUE(child);
    EXPECT_TRUE(child->vertical());
    EXPECT_EQ(child->metrics().cid(0x41), 900u);
    EXPECT_EQ(child->metrics().cid(0x42), 10u + 0x42);
    EXPECT_EQ(child->codes(std::string_view("\x00\x42", 2)).size(), 1u);
    EXPECT_EQ(asked, (std::vector<std::string>{"Child", "Parent"}));

    // A chain that names itself stops after the deepest level.
    asked.clear();
    const auto loop = load(composite_doc(type0("/Loop", ""), program), resolvers);
    ASSERT_TRUE(loop);
    EXPECT_EQ(asked.size(), fonts::MAX_USECMAP_DEPTH + 1);
    EXPECT_EQ(loop->codes(std::string_view("ab", 2)).size(), 2u);

    // Identity-H never reaches the resolver.
    asked.clear();
    ASSERT_TRUE(load(composite_doc(type0("/Identity-H", ""), program), resolvers));
    EXPECT_TRUE(asked.empty());
}

TEST(DrawFontComposite, EmbeddedCMapStreamsWithWModeAndUseCMap) {
    const std::string program = test::truetype_program({}, {"", "a"});
    const std::string cmap = "1 begincodespacerange <00> <FF> endcodespacerange "
                             "1 begincidrange <41> <42> 7 endcidrange";
    const auto doc = composite_doc(type0("103 0 R", ""), program, "cmap", cmap);
    // composite_doc writes the stream without entries; add a vertical one by hand.
    const auto font = load(doc);
    ASSERT_TRUE(font);
    EXPECT_FALSE(font->vertical());
    EXPECT_EQ(font->codes(std::string_view("AB", 2)).size(), 2u);
    EXPECT_EQ(font->metrics().cid(0x42), 8u);

    const auto vertical = test::Objects()
                              .object(100, type0("103 0 R", ""))
                              .object(101, "<< /Flags 4 /FontFile2 102 0 R >>")
                              .stream(102, "", program)
                              .stream(103, "/WMode 1 /UseCMap /Identity-H", cmap)
                              .open();
    const auto v = load(vertical);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->vertical());
    EXPECT_EQ(v->metrics().cid(0x41), 7u);
}

// ---- Type 3 ----

TEST(DrawFontType3, ProceduresByCodeMatrixWidthsAndResources) {
    const auto doc = test::Objects()
                         .object(100, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] "
                                      "/FontMatrix [0.01 0 0 0.01 0 0] /CharProcs 101 0 R "
                                      "/Encoding << /Differences [65 /square /missing /dot] >> "
                                      "/FirstChar 65 /LastChar 67 /Widths [100 50 60] "
                                      "/Resources << /ProcSet [/PDF] >> >>")
                         .object(101, "<< /square 102 0 R /dot 103 0 R /bad 5 >>")
                         .stream(102, "", "100 0 0 0 10 10 d1 0 0 10 10 re f")
                         .stream(103, "", "50 0 d0 1 0 0 rg 0 0 2 2 re f")
                         .open();
    const auto font = load(doc);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->kind(), FontKind::Type3);
    EXPECT_EQ(font->font_matrix(), (content::Matrix{0.01, 0, 0, 0.01, 0, 0}));
    const Glyph square = font->glyph('A');
    ASSERT_EQ(square.kind(), Glyph::Kind::Type3);
    ASSERT_NE(square.type3(), nullptr);
    EXPECT_EQ(square.type3()->font_matrix, font->font_matrix());
    ASSERT_TRUE(square.type3()->resources);
    EXPECT_TRUE(square.type3()->resources->contains("ProcSet"));
    const auto decoded = square.type3()->stream->as_stream()->decoded_within(1 << 20);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(type3_uses_own_colours(*decoded));
    const auto dot = font->glyph('C');
    ASSERT_EQ(dot.kind(), Glyph::Kind::Type3);
    EXPECT_TRUE(type3_uses_own_colours(*dot.type3()->stream->as_stream()->decoded_within(1 << 20)));
    EXPECT_EQ(dot.type3()->resources, square.type3()->resources); // one copy per font
    EXPECT_EQ(font->glyph('B').kind(), Glyph::Kind::None);        // named, but no procedure
    EXPECT_EQ(font->glyph('Z').kind(), Glyph::Kind::None);        // no name
    EXPECT_TRUE(square.outline()->empty());
    // Widths are in glyph space: 100 units of a 0.01 matrix are one text unit.
    EXPECT_DOUBLE_EQ(font->width('A'), 1.0);
    EXPECT_DOUBLE_EQ(font->width('B'), 0.5);
    const auto placed = font->place({'A', 1, false}, TextParams{10, 0, 0, 100, 0});
    EXPECT_EQ(placed.glyph_to_text, (content::Matrix{0.1, 0, 0, 0.1, 0, 0}));
    EXPECT_DOUBLE_EQ(placed.tx, 10.0);
}

TEST(DrawFontType3, MatrixFallbackAndFontsThatCannotBeDrawn) {
    const auto doc = test::Objects()
                         .object(100, "<< /Type /Font /Subtype /Type3 /FontMatrix [0 0 0 0 0 0] "
                                      "/CharProcs << >> >>")
                         .object(101, "<< /Type /Font /Subtype /Type3 /FontMatrix [1 0 0 1 0 0] >>")
                         .object(102, "<< /Type /Font /Subtype /Type2 >>")
                         .object(103, "[1 2 3]")
                         .open();
    const auto font = load(doc);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->font_matrix(), (content::Matrix{0.001, 0, 0, 0.001, 0, 0}));
    EXPECT_EQ(load_font(doc, font_dict(doc, 101), {}).error().text(),
              "The Type 3 font has no glyph procedures");
    EXPECT_EQ(load_font(doc, font_dict(doc, 102), {}).error().text(),
              "The font type Type2 cannot be drawn");
    FontCache cache;
    EXPECT_EQ(cache.resolve(doc, cos::Object(cos::ObjRef{103, 0}), {}).error().text(),
              "The font resource is not a dictionary");
}

TEST(DrawFontType3, OwnColoursTestTakesTheFirstMetricsOperator) {
    const std::pair<const char*, bool> cases[] = {
        {"0 0 d0", true},
        {"0 0 0 0 1 1 d1", false},
        {"q 1 0 0 rg Q 10 0 d0", true},
        {"10 0 0 0 5 5 d1 10 0 d0", false},
        {"0 0 10 10 re f", false},
        {"", false},
        {"(d0) Tj 0 0 0 0 1 1 d1", false},          // in a string
        {"(a\\) d0) 0 0 0 0 1 1 d1", false},        // an escaped parenthesis
        {"(x\\\\) 0 0 d0", true},                   // an escaped backslash
        {"% d0\n0 0 d0", true},                     // a comment, then d0
        {"<d0> pop /d0 pop 0 0 0 0 1 1 d1", false}, // a hex string and a name
        {"<< /d0 1 >> pop xd0 d00 0 0 d0", true},   // longer words are no d0
        {"[1 2]d0", true},                          // delimited without space
    };
    for (const auto& [text, own] : cases)
        EXPECT_EQ(type3_uses_own_colours(base::as_span(text)), own) << text;
}

// ---- Placement ----

TEST(DrawFontPlacement, HorizontalAndVerticalAdvances) {
    const std::string program = test::truetype_program({}, {"", "a", "b"});
    const auto font =
        load(composite_doc(type0("/Identity-V", "/W [1 [500]] /W2 [1 [-900 250 800]]"), program));
    ASSERT_TRUE(font);
    const TextParams params{10, 1, 2, 50, 3};
    const auto v = font->place({1, 2, false}, params);
    // Position vector (0.25, 0.8) in text space at size 1, then size, scaling and rise.
    EXPECT_EQ(v.glyph_to_text, (content::Matrix{0.005, 0, 0, 0.01, -1.25, -8 + 3.0}));
    EXPECT_DOUBLE_EQ(v.tx, 0);
    EXPECT_DOUBLE_EQ(v.ty, -9 + 1);

    REQUIRE_URW();
    auto helvetica = standard_font(fonts::Std14::Helvetica, {});
    ASSERT_TRUE(helvetica);
    const auto a = (*helvetica)->place({'A', 1, false}, params);
    EXPECT_EQ(a.glyph_to_text, (content::Matrix{0.005, 0, 0, 0.01, 0, 3}));
    EXPECT_DOUBLE_EQ(a.tx, (0.667 * 10 + 1) * 0.5);
    const auto space = (*helvetica)->place({' ', 1, true}, params);
    EXPECT_DOUBLE_EQ(space.tx, (0.278 * 10 + 1 + 2) * 0.5);
}

// ---- Resolvers and the fallback query ----

TEST(DrawFontResolver, FallbackFacesByFlags) {
    struct Case {
        bool fixed, serif, bold, italic;
        fonts::Std14 expected;
    };
    const Case cases[] = {
        {false, false, false, false, fonts::Std14::Helvetica},
        {false, false, true, false, fonts::Std14::HelveticaBold},
        {false, false, false, true, fonts::Std14::HelveticaOblique},
        {false, false, true, true, fonts::Std14::HelveticaBoldOblique},
        {false, true, false, false, fonts::Std14::TimesRoman},
        {false, true, true, true, fonts::Std14::TimesBoldItalic},
        {true, true, false, false, fonts::Std14::Courier},
        {true, false, true, false, fonts::Std14::CourierBold},
        {true, false, false, true, fonts::Std14::CourierOblique},
    };
    for (const Case& c : cases) {
        FontQuery q;
        q.kind = FontQuery::Kind::Fallback;
        q.fixed_pitch = c.fixed;
        q.serif = c.serif;
        q.bold = c.bold;
        q.italic = c.italic;
        EXPECT_EQ(fallback_standard_font(q), c.expected)
            << c.fixed << c.serif << c.bold << c.italic;
    }
}

TEST(DrawFontResolver, QueriesDerivedFromTheFontDictionary) {
    REQUIRE_URW();
    std::vector<FontQuery> asked;
    std::mutex mutex;
    const auto base = default_font_resolver();
    auto recording = std::make_shared<const FontResolver>([&](const FontQuery& q) {
        std::lock_guard lock(mutex);
        asked.push_back(q);
        return (*base)(q);
    });
    const FontResolvers resolvers{recording, nullptr};
    struct Case {
        std::string font;
        std::string descriptor;
        FontQuery::Kind kind;
        fonts::Std14 face; // what the default resolver answers with
    };
    const std::vector<Case> cases = {
        {"/Subtype /TrueType /BaseFont /Arial,Bold", "", FontQuery::Kind::Standard,
         fonts::Std14::HelveticaBold},
        {"/Subtype /Type1 /BaseFont /ABCDEF+Times-Italic", "", FontQuery::Kind::Standard,
         fonts::Std14::TimesItalic},
        {"/Subtype /TrueType /BaseFont /Garamond", "/Flags 34", FontQuery::Kind::Fallback,
         fonts::Std14::TimesRoman},
        {"/Subtype /TrueType /BaseFont /Consolas-Bold", "/Flags 1", FontQuery::Kind::Fallback,
         fonts::Std14::CourierBold},
        {"/Subtype /TrueType /BaseFont /Verdana", "/Flags 32 /ItalicAngle -12",
         FontQuery::Kind::Fallback, fonts::Std14::HelveticaOblique},
        {"/Subtype /TrueType /BaseFont /Frutiger", "/Flags 262176 /FontWeight 700",
         FontQuery::Kind::Fallback, fonts::Std14::HelveticaBold},
        {"/Subtype /TrueType /BaseFont /DejaVuSansMono", "/Flags 32", FontQuery::Kind::Fallback,
         fonts::Std14::Courier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        asked.clear();
        test::Objects objects;
        objects.object(100, "<< /Type /Font " + c.font +
                                (c.descriptor.empty() ? "" : " /FontDescriptor 101 0 R") + " >>");
        if (!c.descriptor.empty())
            objects.object(101, "<< /Type /FontDescriptor " + c.descriptor + " >>");
        const auto font = load(objects.open(), resolvers);
        ASSERT_TRUE(font);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, c.kind);
        const fonts::Std14 face = asked[0].kind == FontQuery::Kind::Standard
                                      ? asked[0].standard
                                      : fallback_standard_font(asked[0]);
        EXPECT_EQ(face, c.face);
        EXPECT_TRUE(font->substituted());
    }

    // A composite font without its program: a fallback query with its collection.
    asked.clear();
    const auto doc = test::Objects()
                         .object(100, "<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho "
                                      "/Encoding /Identity-H /DescendantFonts [101 0 R] >>")
                         .object(101, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MS-Mincho "
                                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) "
                                      "/Supplement 2 >> /FontDescriptor 102 0 R >>")
                         .object(102, "<< /Type /FontDescriptor /FontName /MS-Mincho /Flags 6 "
                                      "/FontWeight 500 >>")
                         .open();
    ASSERT_TRUE(load(doc, resolvers));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, FontQuery::Kind::Fallback);
    EXPECT_EQ(asked[0].name, "MS-Mincho");
    EXPECT_EQ(asked[0].collection, (CidCollection{"Adobe", "Japan1"}));
    EXPECT_TRUE(asked[0].serif);
    EXPECT_TRUE(asked[0].symbolic);
    EXPECT_EQ(asked[0].weight, 500);
}

TEST(DrawFontResolver, SubstituteCompositeFontsFindGlyphsByText) {
    const auto dejavu = test::font_file(test::DEJAVU);
    if (!dejavu) GTEST_SKIP() << "fonts-dejavu-core is missing";
    auto bytes = base::share(base::to_vector(*dejavu));
    auto resolver = std::make_shared<const FontResolver>(
        [bytes](const FontQuery&) { return std::optional(FontProgramData::shared(bytes)); });
    const auto doc = test::Objects()
                         .object(100, "<< /Type /Font /Subtype /Type0 /BaseFont /Missing "
                                      "/Encoding /Identity-H /ToUnicode 103 0 R "
                                      "/DescendantFonts [<< /Subtype /CIDFontType2 "
                                      "/BaseFont /Missing >>] >>")
                         .stream(103, "",
                                 "1 begincodespacerange <0000> <FFFF> endcodespacerange "
                                 "1 beginbfchar <0005> <03A9> endbfchar")
                         .open();
    const auto font = load(doc, FontResolvers{resolver, nullptr});
    ASSERT_TRUE(font);
    FtFace ft(*dejavu);
    EXPECT_EQ(ft.name(font->glyph(5).id()), "Omega");
    EXPECT_EQ(font->glyph(6).id(), 0u); // no text: no glyph
}

TEST(DrawFontResolver, NoProgramAnywhereFailsClearly) {
    auto nothing = std::make_shared<const FontResolver>(
        [](const FontQuery&) -> std::optional<FontProgramData> { return std::nullopt; });
    const auto doc = one_font("<< /Type /Font /Subtype /TrueType /BaseFont /Wingdings >>");
    EXPECT_EQ(load_font(doc, font_dict(doc), FontResolvers{nothing, nullptr}).error().text(),
              "No font program is available for the font \"Wingdings\"");
    // A damaged embedded program falls back to the resolver's face.
    REQUIRE_URW();
    const auto damaged = test::Objects()
                             .object(100, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial "
                                          "/FontDescriptor 101 0 R >>")
                             .object(101, "<< /Flags 32 /FontFile2 102 0 R >>")
                             .stream(102, "", "not a font")
                             .open();
    const auto font = load(damaged);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->substituted());
}

// ---- Faces ----

TEST(DrawFontFace, ProgramSizeLimitAndUnreadablePrograms) {
    auto big = std::make_shared<const base::ByteVector>(MAX_FACE_BYTES + 1, 0);
    EXPECT_EQ(FontFace::open(FontProgramData::shared(big)).error().text(),
              "The font program is too large");
    auto at_limit = std::make_shared<const base::ByteVector>(MAX_FACE_BYTES, 0);
    EXPECT_EQ(FontFace::open(FontProgramData::shared(at_limit)).error().text(),
              "The font program could not be read");
    EXPECT_EQ(FontFace::open(FontProgramData{}).error().text(), "The font program is empty");
}

TEST(DrawFontFace, OutlinesCloseEveryContour) {
    // One contour of n points: a move, n − 1 lines, the closing line and a close.
    const auto outline_of = [](std::uint16_t points) {
        const std::string program =
            test::truetype_program({}, {"", "zigzag"}, test::zigzag_glyph(points));
        auto face = FontFace::open(FontProgramData::shared(base::share(base::to_vector(program))));
        EXPECT_TRUE(face) << (face ? "" : face.error().text());
        return face ? (*face)->outline(1) : Path();
    };
    const Path small = outline_of(3);
    ASSERT_EQ(small.size(), 5u);
    EXPECT_EQ(small.elements()[0].verb, PathVerb::Move);
    EXPECT_EQ(small.elements()[3].verb, PathVerb::Line); // back to the start
    EXPECT_EQ(small.elements()[4].verb, PathVerb::Close);
    EXPECT_EQ(small.elements()[1].p[0], (Point{1, 0}));
    EXPECT_EQ(outline_of(20000).size(), 20002u);
}

TEST(DrawFontFace, IdentityFollowsTheProgramAndFaceIndex) {
    const std::string a = test::truetype_program({}, {"", "a"});
    const std::string b = test::truetype_program({}, {"", "b"});
    const auto open = [](const std::string& p) {
        return *FontFace::open(FontProgramData::shared(base::share(base::to_vector(p))));
    };
    EXPECT_EQ(open(a)->identity(), open(a)->identity());
    EXPECT_NE(open(a)->identity(), open(b)->identity());
    const Glyph g = Glyph::outline_glyph(open(a), 1);
    const Glyph h = Glyph::outline_glyph(open(a), 2);
    EXPECT_EQ(g.cache_key(), Glyph::outline_glyph(open(a), 1).cache_key());
    EXPECT_NE(g.cache_key(), h.cache_key());
    std::array<std::uint8_t, 20> key_bytes{1, 0, 0, 0};
    std::copy(g.font_identity().begin(), g.font_identity().end(), key_bytes.begin() + 4);
    EXPECT_EQ(g.cache_key(), base::siphash13_128(key_bytes));
}

// ---- The per-document cache ----

TEST(DrawFontCache, FontsAreLoadedOncePerReferenceFailuresToo) {
    REQUIRE_URW();
    const auto doc = test::Objects()
                         .object(100, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
                         .object(101, "<< /Type /Font /Subtype /Type3 >>")
                         .object(102, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
                         .open();
    FontCache cache;
    const auto a = cache.resolve(doc, cos::Object(cos::ObjRef{100, 0}), {});
    const auto b = cache.resolve(doc, cos::Object(cos::ObjRef{100, 0}), {});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->get(), b->get());
    const auto c = cache.resolve(doc, cos::Object(cos::ObjRef{102, 0}), {});
    ASSERT_TRUE(c);
    EXPECT_NE(a->get(), c->get());
    // Two fonts over the same resolver face share the face.
    EXPECT_EQ((*a)->identity(), (*c)->identity());
    EXPECT_FALSE(cache.resolve(doc, cos::Object(cos::ObjRef{101, 0}), {}));
    EXPECT_FALSE(cache.resolve(doc, cos::Object(cos::ObjRef{101, 0}), {}));
    EXPECT_EQ(cache.size(), 3u);
    const auto s1 = cache.standard(fonts::Std14::Courier, {});
    const auto s2 = cache.standard(fonts::Std14::Courier, {});
    ASSERT_TRUE(s1 && s2);
    EXPECT_EQ(s1->get(), s2->get());
    EXPECT_EQ(cache.size(), 4u);
    // A direct dictionary is loaded each time and not kept.
    const cos::Object direct = test::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    ASSERT_TRUE(cache.resolve(doc, direct, {}));
    EXPECT_EQ(cache.size(), 4u);
}

TEST(DrawFontCache, CachedFontLimit) {
    REQUIRE_URW();
    test::Objects objects;
    for (std::uint32_t i = 0; i <= MAX_CACHED_FONTS; ++i)
        objects.object(1000 + i, "<< /Type /Font /Subtype /Type3 >>"); // fails quickly
    const auto doc = objects.open();
    FontCache cache;
    for (std::uint32_t i = 0; i < MAX_CACHED_FONTS; ++i)
        (void)cache.resolve(doc, cos::Object(cos::ObjRef{1000 + i, 0}), {});
    EXPECT_EQ(cache.size(), MAX_CACHED_FONTS);
    (void)cache.resolve(doc, cos::Object(cos::ObjRef{1000 + MAX_CACHED_FONTS, 0}), {});
    EXPECT_EQ(cache.size(), MAX_CACHED_FONTS);
}

TEST(DrawFontCache, SharedFacesAreBounded) {
    // Each answer a different buffer: the cache shares MAX_SHARED_FACES of them.
    const std::string program = test::truetype_program({}, {"", "a"});
    FaceCache faces;
    std::vector<base::SharedBuffer> buffers;
    for (std::size_t i = 0; i <= MAX_SHARED_FACES; ++i)
        buffers.push_back(base::share(base::to_vector(program)));
    std::vector<SharedFace> first;
    for (const auto& b : buffers) first.push_back(*faces.open(FontProgramData::shared(b)));
    for (std::size_t i = 0; i < MAX_SHARED_FACES; ++i)
        EXPECT_EQ(faces.open(FontProgramData::shared(buffers[i]))->get(), first[i].get());
    EXPECT_NE(faces.open(FontProgramData::shared(buffers.back()))->get(), first.back().get());
}

TEST(DrawFontCache, ManyThreadsShareFontsAndOutlines) {
    REQUIRE_URW();
    const auto doc = test::Objects()
                         .object(100, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>")
                         .object(101, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>")
                         .open();
    FontCache cache;
    const auto reference = *standard_font(fonts::Std14::TimesRoman, {});
    const Path expected = *reference->glyph('g').outline();
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                const auto font =
                    cache.resolve(doc, cos::Object(cos::ObjRef{100u + (t + i) % 2, 0}), {});
                if (!font) {
                    ++mismatches;
                    continue;
                }
                const Path p = *(*font)->glyph('g').outline();
                if ((t + i) % 2 == 0 && p != expected) ++mismatches;
                if (p.empty()) ++mismatches;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(cache.size(), 2u);
}

} // namespace
} // namespace quillery::graphics
