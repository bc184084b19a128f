#include "fonts/embedded_shaping.hpp"

#include <gtest/gtest.h>

#include "fonts/dorix.hpp"
#include "fonts/test_programs.hpp"

namespace quillery::fonts {
namespace {

using test::Program;

const std::string NO_GSUB =
    "the source subset has no contextual substitution tables; select its full font";
const std::string LACKS_GLYPH =
    "the full font lacks a required contextual glyph; choose the complete source face";

base::ByteVector arabic_program() {
    return test::read_font_file("/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf");
}

std::string error_of(const FontResult<ShapedRun>& r) {
    return r ? "ok" : r.error().text();
}

TEST(SourceShape, ProgramsWithoutContextualTables) {
    Program p;
    p.cmap = {{'\t', 2}, {'A', 1}, {'B', 2}, {0x0628, 3}, {0x0710, 3}};
    const auto program = p.bytes();
    const auto latin = shape(program, "AB\tA").value_or(ShapedRun{});
    ASSERT_EQ(latin.glyphs.size(), 4u) << error_of(shape(program, "AB\tA"));
    EXPECT_EQ(latin.glyphs[0], (ShapedGlyph{"A", 0, 0, 1}));
    EXPECT_EQ(latin.glyphs[1], (ShapedGlyph{"B", 0.6, 0, 2}));
    EXPECT_DOUBLE_EQ(latin.glyphs[3].x, 0.6 + 0.7 + 0.7);
    EXPECT_DOUBLE_EQ(latin.advance, 2.6);
    // Syriac needs no GSUB; Arabic, Devanagari and Thai do.
    EXPECT_EQ(error_of(shape(program, "ܐ")), "ok");
    EXPECT_EQ(error_of(shape(program, "ب")), NO_GSUB);
    EXPECT_EQ(error_of(shape(program, "A क")), NO_GSUB);
    EXPECT_EQ(error_of(shape(program, "ก")), NO_GSUB);
    EXPECT_EQ(error_of(shape(program, "AZ")), LACKS_GLYPH);
}

TEST(SourceShape, RowLimits) {
    const auto program = Program{}.bytes();
    EXPECT_EQ(error_of(shape(program, "A\nB")), "shape one bounded text row at a time");
    EXPECT_EQ(error_of(shape(program, "A\rB")), "shape one bounded text row at a time");
    EXPECT_EQ(error_of(shape(program, std::string(MAX_SHAPED_ROW_BYTES + 1, 'A'))),
              "shape one bounded text row at a time");
    // An empty row does not read the program.
    const auto empty = shape(base::ByteSpan{}, "");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->glyphs.empty());
    EXPECT_EQ(empty->advance, 0);
    EXPECT_NE(error_of(shape(base::ByteSpan(program).first(11), "A")), "ok");
    // 65,534 glyphs pass; 65,535 do not.
    EXPECT_EQ(error_of(shape(program, std::string(MAX_SHAPED_ROW_GLYPHS - 1, 'A'))), "ok");
    EXPECT_EQ(error_of(shape(program, std::string(MAX_SHAPED_ROW_GLYPHS, 'A'))),
              "shaped row exceeds its geometry budget");
}

TEST(SourceShape, ArabicInVisualOrder) {
    const auto program = arabic_program();
    ASSERT_FALSE(program.empty());
    const auto run = shape(program, "سلام").value();
    ASSERT_GE(run.glyphs.size(), 3u);
    for (std::size_t i = 1; i < run.glyphs.size(); ++i)
        EXPECT_GE(run.glyphs[i].x, run.glyphs[i - 1].x);
    // The first letter is drawn rightmost; lam and alef make one ligature
    // glyph that carries both.
    EXPECT_EQ(run.glyphs.back().text, "س");
    EXPECT_EQ(run.glyphs.front().text, "م");
    EXPECT_EQ(run.glyphs[1].text, "لا");
    EXPECT_GT(run.advance, 1);

    // A Latin word then an Arabic one: the Latin run comes first.
    const auto dejavu = test::read_font_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const auto mixed = shape(dejavu, "abc سلام").value();
    EXPECT_EQ(mixed.glyphs.front().text, "a");
    EXPECT_EQ(mixed.glyphs.back().text, "س");
}

TEST(SourceShape, MarksShareTheirBaseCluster) {
    const auto program = arabic_program();
    const auto run = shape(program, "بُ").value();
    ASSERT_EQ(run.glyphs.size(), 2u);
    // Right to left: the mark's glyph follows or precedes the base; one of
    // the two carries the whole cluster, the other nothing.
    EXPECT_EQ(run.glyphs[0].text + run.glyphs[1].text, "بُ");
    EXPECT_TRUE(run.glyphs[0].text.empty() || run.glyphs[1].text.empty());
}

TEST(SourceShape, Required) {
    EXPECT_FALSE(required("Plain Latin, Ελληνικά, Кириллица 123"));
    EXPECT_TRUE(required("e\u0301"));
    EXPECT_TRUE(required("a\u200Db"));
    EXPECT_TRUE(required("שלום"));
    EXPECT_TRUE(required("ខ្មែរ"));
    EXPECT_TRUE(required("a\u2067b"));
    EXPECT_FALSE(required(""));
}

} // namespace
} // namespace quillery::fonts
