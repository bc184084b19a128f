#include "fonts/embedded_program.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <fmt/format.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "fonts/opentype.hpp"
#include "fonts/test_font_doc.hpp"
#include "fonts/test_sfnt.hpp"
#include "testing/tools.hpp"

namespace quillery::fonts {
namespace {

using test::FontDoc;

std::string program_with(const std::vector<test::Subtable>& subtables) {
    const auto [hhea, hmtx] = test::hmetrics({500, 600, 700, 800, 900, 1000});
    return test::sfnt({{"head", test::head(1000)},
                       {"hhea", hhea},
                       {"hmtx", hmtx},
                       {"maxp", test::maxp(6)},
                       {"cmap", test::cmap(subtables)}});
}

// A Macintosh-only program: codes 65, 66, 67, 68 to glyphs 1 to 4 (format
// 0), and 0xF045 to glyph 5 (format 6).
std::string mac_program() {
    std::string f6;
    test::be(f6, 6, 2);
    test::be(f6, 12, 2);
    test::be(f6, 0, 2);
    test::be(f6, 0xF045, 2);
    test::be(f6, 1, 2);
    test::be(f6, 5, 2);
    return program_with({{1, 0, test::format0({{65, 1}, {66, 2}, {67, 3}, {68, 4}})}, {1, 0, f6}});
}

// ToUnicode: 67 is a ligature, 68 repeats the A of 65.
constexpr const char* MAC_TO_UNICODE = "beginbfchar <43> <00660066> <44> <0041> endbfchar";

std::optional<base::ByteVector> simple_font(FontDoc fixture, std::string descriptor,
                                            std::string extra = "/ToUnicode 7 0 R") {
    fixture.object(5, descriptor).stream(7, "", MAC_TO_UNICODE);
    const auto& doc = fixture.open(
        fmt::format("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Test /FirstChar 32 "
                    "/Widths [500] /FontDescriptor 5 0 R {} >>",
                    extra));
    return embedded_sfnt(doc, fixture.font());
}

TEST(EmbeddedSfnt, UnicodeProgramsComeUnchanged) {
    const std::string program = program_with({{3, 1, test::format0({{65, 1}})}});
    FontDoc again;
    again.stream(6, "", program)
        .object(5, "<< /FontFile2 6 0 R >>")
        .object(8, "<< /Subtype /CIDFontType2 /FontDescriptor 5 0 R >>");
    const auto& doc2 =
        again.open("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [8 0 R] >>");
    const auto got = embedded_sfnt(doc2, again.font());
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, base::to_vector(program));
}

TEST(EmbeddedSfnt, MacintoshProgramsGetAUnicodeMap) {
    const std::string program = mac_program();
    FontDoc fixture;
    fixture.stream(6, "", program);
    const auto got = simple_font(std::move(fixture), "<< /FontFile2 6 0 R >>");
    ASSERT_TRUE(got);
    // Three characters: A (code 65, not 68), B, and E through 0xF045; the
    // ligature of 67 is left out.
    const std::size_t padded = (program.size() + 3) / 4 * 4;
    EXPECT_EQ(got->size(), padded + 28 + 12 * 3);
    const auto face = OpenTypeFace::open_single(*got);
    ASSERT_TRUE(face);
    ASSERT_TRUE(face->char_map());
    EXPECT_EQ(face->char_map()->platform, 3);
    EXPECT_EQ(face->char_map()->encoding, 10);
    EXPECT_EQ(face->char_map()->format, 12);
    EXPECT_EQ(face->glyph_index(U'A'), 1);
    EXPECT_EQ(face->glyph_index(U'B'), 2);
    EXPECT_EQ(face->glyph_index(U'E'), 5);
    EXPECT_FALSE(face->glyph_index(U'C'));
    EXPECT_FALSE(face->glyph_index(U'f'));
    // Only the cmap record and head's checkSumAdjustment change; the old
    // subtables stay in place, unreferenced, and no other table moves.
    std::string before = program, after(got->begin(), got->begin() + program.size());
    for (std::string* p : {&before, &after}) {
        for (std::size_t i = 0; i < 5; ++i) {
            const std::size_t record = 12 + 16 * i;
            if (p->compare(record, 4, "cmap") == 0) p->replace(record + 4, 12, 12, '\0');
            if (p->compare(record, 4, "head") == 0) {
                const auto at =
                    static_cast<std::size_t>(static_cast<std::uint8_t>((*p)[record + 10]) << 8 |
                                             static_cast<std::uint8_t>((*p)[record + 11]));
                p->replace(at + 8, 4, 4, '\0');
            }
        }
    }
    EXPECT_EQ(before, after);
}

TEST(EmbeddedSfnt, KeysAndFailures) {
    const std::string unicode = program_with({{3, 1, test::format0({{65, 1}})}});
    const std::string nothing = program_with({{3, 1, test::format0({})}});
    struct Case {
        const char* label;
        std::string descriptor;
        std::optional<std::string> expected; // the program, or nothing
    };
    const Case cases[] = {
        {"FontFile2 first", "<< /FontFile2 6 0 R /FontFile3 9 0 R >>", unicode},
        {"FontFile2 broken, FontFile3 used", "<< /FontFile2 10 0 R /FontFile3 9 0 R >>", unicode},
        {"FontFile is never used", "<< /FontFile 6 0 R >>", std::nullopt},
        {"bare CFF refused", "<< /FontFile3 11 0 R >>", std::nullopt},
        {"not a stream", "<< /FontFile2 5 0 R >>", std::nullopt},
    };
    for (const Case& c : cases) {
        FontDoc fixture;
        fixture.stream(6, "", unicode)
            .stream(9, "/Subtype /OpenType", unicode)
            .stream(10, "/Filter /FlateDecode", "broken")
            .stream(11, "/Subtype /Type1C", std::string("\x01\x00\x04\x01\x00\x01\x01\x01", 8));
        const auto got = simple_font(std::move(fixture), c.descriptor);
        if (c.expected)
            EXPECT_EQ(got, base::to_vector(*c.expected)) << c.label;
        else
            EXPECT_FALSE(got) << c.label;
    }

    // A composite font whose program maps nothing is not patched.
    FontDoc composite;
    composite.stream(6, "", nothing).object(5, "<< /FontFile2 6 0 R >>");
    const auto& doc = composite.open(
        "<< /Subtype /Type0 /ToUnicode /Identity-H /DescendantFonts [<< /FontDescriptor 5 0 R "
        ">>] >>");
    EXPECT_FALSE(embedded_sfnt(doc, composite.font()));

    // Without a text map that meets the program's codes there is nothing to build.
    FontDoc no_text;
    no_text.stream(6, "", nothing);
    EXPECT_FALSE(simple_font(std::move(no_text), "<< /FontFile2 6 0 R >>"));

    // No descriptor at all.
    FontDoc bare;
    const auto& bare_doc = bare.open("<< /Subtype /TrueType >>");
    EXPECT_FALSE(embedded_sfnt(bare_doc, bare.font()));
}

TEST(EmbeddedSfnt, SharedBudget) {
    const std::string program = program_with({{3, 1, test::format0({{65, 1}})}});
    FontDoc fixture;
    fixture.stream(6, "", program).object(5, "<< /FontFile2 6 0 R >>");
    const auto& doc = fixture.open("<< /Subtype /TrueType /FontDescriptor 5 0 R >>");
    cos::DecodeBudget budget(program.size() + program.size() / 2);
    EXPECT_TRUE(embedded_sfnt_within(doc, fixture.font(), budget));
    EXPECT_EQ(budget.remaining, program.size() / 2);
    EXPECT_FALSE(embedded_sfnt_within(doc, fixture.font(), budget)); // does not fit any more
    EXPECT_EQ(budget.remaining, 0u);
    EXPECT_FALSE(embedded_sfnt_within(doc, fixture.font(), budget));
}

TEST(EmbeddedSfnt, DirectoriesThatCannotTakeAMap) {
    const std::vector<std::pair<char32_t, std::uint16_t>> pairs{{U'A', 1}};
    const std::string good = mac_program();
    EXPECT_TRUE(with_unicode_cmap(base::as_span(good), pairs));
    EXPECT_FALSE(with_unicode_cmap(base::as_span(good), {}));

    const auto with_tables = [&](std::uint16_t n) {
        std::string p = good;
        p[4] = static_cast<char>(n >> 8);
        p[5] = static_cast<char>(n);
        return p;
    };
    EXPECT_FALSE(with_unicode_cmap(base::as_span(with_tables(0)), pairs));
    EXPECT_FALSE(with_unicode_cmap(base::as_span(with_tables(257)), pairs)); // records run out
    std::string big(12 + 16 * 256, '\0');
    big[4] = 1;
    big[5] = 0;
    std::memcpy(&big[12], "cmap", 4);
    EXPECT_TRUE(with_unicode_cmap(base::as_span(big), pairs)); // 256 records, no head
    big[4] = 1;
    big[5] = 1;
    EXPECT_FALSE(with_unicode_cmap(base::as_span(big), pairs)); // 257

    std::string no_cmap = good;
    for (std::size_t i = 0; i < 5; ++i)
        if (no_cmap.compare(12 + 16 * i, 4, "cmap") == 0) no_cmap.replace(12 + 16 * i, 4, "xmap");
    EXPECT_FALSE(with_unicode_cmap(base::as_span(no_cmap), pairs));

    std::string far_head = good; // "head" record pointing past the end
    for (std::size_t i = 0; i < 5; ++i)
        if (far_head.compare(12 + 16 * i, 4, "head") == 0)
            far_head.replace(12 + 16 * i + 8, 4, "\x7F\x00\x00\x00");
    EXPECT_FALSE(with_unicode_cmap(base::as_span(far_head), pairs));

    EXPECT_FALSE(with_unicode_cmap(base::as_span(std::string("\0\1\0\0\0", 5)), pairs));
}

// A real subset program whose only character map is a Macintosh one, as some
// producers write them; patched, it must load in FreeType and pass fontTools'
// checksum checks.
TEST(EmbeddedSfnt, PatchedRealProgramsLoadElsewhere) {
    const std::filesystem::path source = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(source) || !std::filesystem::exists("/usr/bin/python3"))
        GTEST_SKIP() << "fonts-dejavu-core or python3 is missing";
    testing::TempDir dir;
    const auto subset = dir / "mac.ttf";
    const auto made =
        testing::run_tool({"/usr/bin/python3", "-c",
                           "import sys\n"
                           "from fontTools.ttLib import TTFont\n"
                           "from fontTools import subset\n"
                           "from fontTools.ttLib.tables._c_m_a_p import CmapSubtable\n"
                           "f = TTFont(sys.argv[1])\n"
                           "s = subset.Subsetter(subset.Options())\n"
                           "s.populate(text='Helo W')\n"
                           "s.subset(f)\n"
                           "best = f['cmap'].getBestCmap()\n"
                           "mac = CmapSubtable.newSubtable(0)\n"
                           "mac.platformID, mac.platEncID, mac.language = 1, 0, 0\n"
                           "mac.cmap = {ord(c): best[ord(c)] for c in 'Helo W'}\n"
                           "f['cmap'].tables = [mac]\n"
                           "f.save(sys.argv[2])\n",
                           source.string(), subset.string()});
    if (made.exit_code != 0) GTEST_SKIP() << "fontTools could not make the subset: " << made.err;
    const std::string program = testing::read_file(subset);

    FontDoc fixture;
    fixture.stream(6, "", program).object(5, "<< /FontFile2 6 0 R >>");
    const auto& doc = fixture.open(
        "<< /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /Encoding /WinAnsiEncoding "
        "/FontDescriptor 5 0 R >>");
    const auto patched = embedded_sfnt(doc, fixture.font());
    ASSERT_TRUE(patched);
    ASSERT_NE(*patched, base::to_vector(program));

    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, patched->data(), static_cast<FT_Long>(patched->size()), 0,
                                 &face),
              0);
    EXPECT_EQ(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0);
    for (const char c : std::string("Helo W")) EXPECT_NE(FT_Get_Char_Index(face, c), 0u) << c;
    EXPECT_EQ(FT_Get_Char_Index(face, 'x'), 0u);
    EXPECT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, 'H'), FT_LOAD_NO_SCALE), 0);
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    const auto patched_path = dir / "patched.ttf";
    testing::write_file(patched_path, base::as_chars(*patched));
    const auto checked = testing::run_tool({"/usr/bin/python3", "-c",
                                            "import sys\n"
                                            "from fontTools.ttLib import TTFont\n"
                                            "f = TTFont(sys.argv[1], checkChecksums=2)\n"
                                            "for tag in f.keys(): f[tag]\n"
                                            "m = f['cmap'].getBestCmap()\n"
                                            "print(''.join(sorted(chr(c) for c in m)))\n",
                                            patched_path.string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.err;
    EXPECT_EQ(checked.out, " HWelo\n");
}

} // namespace
} // namespace quillery::fonts
