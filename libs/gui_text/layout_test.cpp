#include <gtest/gtest.h>

#include "fonts/utf.hpp"
#include "gui_text/test_fonts.hpp"

namespace quillery::gui_text {
namespace {

using testing::job_of;
using testing::lay;

std::vector<std::string> row_texts(const Galley& g) {
    std::vector<std::string> out;
    for (const PlacedRow& r : g.rows) out.push_back(r.row->text());
    return out;
}

TEST(Layout, OneLabelIsOneRowWithOneGlyphPerCharacter) {
    const auto g = lay(job_of("Open file"));
    ASSERT_EQ(g->rows.size(), 1U);
    EXPECT_EQ(g->rows[0].row->text(), "Open file");
    EXPECT_GT(g->rect.width(), 40.0F);
    EXPECT_GT(g->rect.height(), 14.0F);
    EXPECT_FALSE(g->elided);
    // Glyph images were drawn into the atlas and the mesh samples them.
    EXPECT_EQ(g->num_vertices, 8U * 4U); // the space has no image
    // Sizes sit on the 1/32-point grid.
    EXPECT_EQ(g->rect.width() * 32.0F, std::round(g->rect.width() * 32.0F));
}

TEST(Layout, EmptyTextAndTrailingNewline) {
    const auto empty = lay(job_of(""));
    ASSERT_EQ(empty->rows.size(), 1U);
    EXPECT_TRUE(empty->rows[0].row->glyphs.empty());
    EXPECT_GT(empty->rows[0].row->size.y, 0.0F);

    const auto two = lay(job_of("ab\n"));
    ASSERT_EQ(two->rows.size(), 2U);
    EXPECT_TRUE(two->rows[0].ends_with_newline);
    EXPECT_TRUE(two->rows[1].row->glyphs.empty());
    EXPECT_EQ(two->rows[1].pos.y, two->rows[0].row->size.y);
}

TEST(Layout, NoRowsAllowedGivesAnElidedEmptyGalley) {
    LayoutJob job = job_of("text");
    job.wrap.max_rows = 0;
    const auto g = lay(job);
    EXPECT_TRUE(g->rows.empty());
    EXPECT_TRUE(g->elided);
    EXPECT_EQ(g->num_vertices, 0U);
}

TEST(Layout, WrapsAfterTheSpaceAndKeepsItOnTheFirstRow) {
    const float w = lay(job_of("hello world"))->intrinsic_size.x;
    const auto g = lay(job_of("hello world", 14.0F, w - 5.0F));
    EXPECT_EQ(row_texts(*g), (std::vector<std::string>{"hello ", "world"}));
    // A paragraph exactly as wide as the wrap width stays on one row.
    EXPECT_EQ(lay(job_of("hello world", 14.0F, w))->rows.size(), 1U);
}

TEST(Layout, LongWordBreaksWhereverItMust) {
    // Without a better opportunity the row ends after the last glyph that fits.
    const auto g = lay(job_of("Supercalifragilistic", 14.0F, 30.0F));
    EXPECT_GT(g->rows.size(), 2U);
    // A hyphen is preferred to an arbitrary place.
    const float w = lay(job_of("abc-defgh"))->intrinsic_size.x;
    const auto d = lay(job_of("abc-defghi", 14.0F, w));
    EXPECT_EQ(row_texts(*d), (std::vector<std::string>{"abc-", "defghi"}));
    LayoutJob job = job_of("Supercalifragilistic", 14.0F, 30.0F);
    job.wrap.break_anywhere = true;
    const auto h = lay(job);
    EXPECT_GT(h->rows.size(), 2U);
    for (const PlacedRow& r : h->rows) EXPECT_LE(r.row->size.x, 30.5F);
}

TEST(Layout, NoBreakSpaceIsNotABreak) {
    const float w = lay(job_of("aaaa\u00A0bbbb "))->intrinsic_size.x;
    const auto g = lay(job_of("aaaa\u00A0bbbb cc", 14.0F, w + 1.0F));
    EXPECT_EQ(row_texts(*g), (std::vector<std::string>{"aaaa\u00A0bbbb ", "cc"}));
}

TEST(Layout, CjkClosingBracketNeverStartsARow) {
    // Two ideographs and a closing corner bracket; only the bracket does not fit.
    const float two = lay(job_of("\u65E5\u672C"))->intrinsic_size.x;
    const auto g = lay(job_of("\u65E5\u672C\u300D", 14.0F, two));
    EXPECT_EQ(row_texts(*g), (std::vector<std::string>{"\u65E5", "\u672C\u300D"}));
}

TEST(Layout, CjkBreaksBetweenIdeographs) {
    const float one = lay(job_of("\u65E5"))->intrinsic_size.x;
    const auto g = lay(job_of("\u65E5\u672C\u8A9E", 14.0F, one * 2.2F));
    EXPECT_EQ(row_texts(*g), (std::vector<std::string>{"\u65E5\u672C", "\u8A9E"}));
}

TEST(Layout, ElisionPutsTheEllipsisWithinTheWidth) {
    LayoutJob job = job_of("A long label that cannot fit", 14.0F, 80.0F);
    job.wrap.max_rows = 1;
    const auto g = lay(job);
    ASSERT_EQ(g->rows.size(), 1U);
    EXPECT_TRUE(g->elided);
    const std::string text = g->rows[0].row->text();
    EXPECT_TRUE(text.ends_with("\u2026")) << text;
    EXPECT_LE(g->rows[0].row->size.x, 80.5F);
    EXPECT_LE(g->rect.width(), 80.0F);
}

TEST(Layout, ElisionWithoutOverflowCharacterCutsTheRow) {
    LayoutJob job = job_of("A long label that cannot fit", 14.0F, 80.0F);
    job.wrap.max_rows = 1;
    job.wrap.overflow_character.reset();
    const auto g = lay(job);
    EXPECT_TRUE(g->elided);
    EXPECT_FALSE(g->rows[0].row->text().ends_with("\u2026"));
}

TEST(Layout, TabIsFourSpacesAndThinSpaceHalfOne) {
    const auto sp = lay(job_of(" "));
    const auto tab = lay(job_of("\t"));
    const auto thin = lay(job_of("\u2009"));
    const float s = sp->rows[0].row->glyphs[0].advance_width;
    EXPECT_NEAR(tab->rows[0].row->glyphs[0].advance_width, 4.0F * s, 0.01F);
    EXPECT_NEAR(thin->rows[0].row->glyphs[0].advance_width, 0.5F * s, 0.01F);
}

TEST(Layout, CharacterMissingFromInterIsDrawnByAFallbackFace) {
    // Arabic, Hebrew, Thai and kana come from the fallback faces.
    for (const char* text : {"\u0645", "\u05D0", "\u0E01", "\u3042"}) {
        const auto g = lay(job_of(text));
        ASSERT_EQ(g->rows[0].row->glyphs.size(), 1U) << text;
        const Glyph& gl = g->rows[0].row->glyphs[0];
        EXPECT_NE(gl.glyph_id, 0U) << text;
        EXPECT_FALSE(gl.uv_rect.is_nothing()) << text;
    }
}

TEST(Layout, CombiningMarkKeepsItsOwnGlyphOnTheBidiPath) {
    LayoutJob job = job_of("e\u0301x");
    job.bidi_reorder = true;
    const auto g = lay(job);
    ASSERT_EQ(g->rows[0].row->glyphs.size(), 3U);
    EXPECT_EQ(g->rows[0].row->glyphs[1].chr, U'\u0301');
    EXPECT_EQ(g->rows[0].row->glyphs[1].advance_width, 0.0F);
}

TEST(Layout, LigatureGetsAContinuationGlyph) {
    // "ffi" in Inter forms a ligature only with the liga feature; whatever the
    // face does, every character keeps a glyph.
    const auto g = lay(job_of("office"));
    EXPECT_GE(g->rows[0].row->glyphs.size(), 6U);
}

TEST(Layout, RightToLeftRowIsReversedOnScreenAndKeepsLogicalOrder) {
    LayoutJob job = job_of("\u0645\u0631\u062D"); // three Arabic letters
    job.bidi_reorder = true;
    const auto g = lay(job);
    const auto& gs = g->rows[0].row->glyphs;
    ASSERT_EQ(gs.size(), 3U);
    EXPECT_EQ(gs[0].chr, U'\u0645');
    EXPECT_GT(gs[0].pos.x, gs[1].pos.x);
    EXPECT_GT(gs[1].pos.x, gs[2].pos.x);
    for (const Glyph& gl : gs) {
        ASSERT_TRUE(gl.bidi);
        EXPECT_TRUE(gl.bidi->rtl);
        EXPECT_FLOAT_EQ(gl.bidi->logical_start_x, gl.pos.x + gl.advance_width);
    }
}

TEST(Layout, LatinWordInsideArabicKeepsItsOrder) {
    LayoutJob job = job_of("\u0645\u0631 PDF \u062D");
    job.bidi_reorder = true;
    const auto g = lay(job);
    const auto& gs = g->rows[0].row->glyphs;
    ASSERT_EQ(gs.size(), 8U);
    // P D F run left to right, and all of them lie left of the first Arabic letter.
    EXPECT_LT(gs[3].pos.x, gs[4].pos.x);
    EXPECT_LT(gs[4].pos.x, gs[5].pos.x);
    EXPECT_LT(gs[5].pos.x, gs[0].pos.x);
    EXPECT_GT(gs[5].pos.x, gs[7].pos.x);
}

TEST(Layout, NeutralTextTakesRightToLeftOnlyWithoutStrongCharacters) {
    LayoutJob digits = job_of("12 - 34");
    digits.bidi_reorder = true;
    digits.neutral_text_rtl = true;
    const auto g = lay(digits);
    const auto& gs = g->rows[0].row->glyphs;
    // The two numbers trade places: "34" is drawn left of "12".
    EXPECT_LT(gs[5].pos.x, gs[0].pos.x);
    LayoutJob latin = job_of("ab");
    latin.bidi_reorder = true;
    latin.neutral_text_rtl = true;
    const auto h = lay(latin);
    EXPECT_LT(h->rows[0].row->glyphs[0].pos.x, h->rows[0].row->glyphs[1].pos.x);
}

TEST(Layout, RowsNeverBreakInsideAClusterOnTheBidiPath) {
    LayoutJob job = job_of("e\u0301e\u0301e\u0301e\u0301", 14.0F, 10.0F);
    job.bidi_reorder = true;
    job.wrap.break_anywhere = true;
    const auto g = lay(job);
    for (const PlacedRow& r : g->rows) {
        ASSERT_FALSE(r.row->glyphs.empty());
        EXPECT_EQ(r.row->glyphs.front().chr, U'e');
    }
}

TEST(Layout, AlignmentCentreAndRight) {
    LayoutJob job = job_of("abc");
    job.halign = HAlign::Center;
    const auto c = lay(job);
    const float w = c->rows[0].row->size.x;
    EXPECT_NEAR(c->rows[0].pos.x, -w / 2.0F, 0.51F);
    EXPECT_EQ(c->rows[0].row->glyphs[0].pos.x, 0.0F);
    job.halign = HAlign::Right;
    job.text = "abc  ";
    job.sections[0].byte_end = job.text.size();
    const auto r = lay(job);
    EXPECT_NEAR(r->rows[0].pos.x, -w, 0.51F); // trailing spaces do not count
}

TEST(Layout, JustifiedParagraphStretchesAllRowsButTheLast) {
    LayoutJob job = job_of("aa bb cc dd ee ff gg hh", 14.0F, 60.0F);
    job.justify = true;
    const auto g = lay(job);
    ASSERT_GE(g->rows.size(), 2U);
    for (std::size_t i = 0; i + 1 < g->rows.size(); ++i)
        EXPECT_NEAR(g->rows[i].row->size.x, 60.0F, 0.04F);
    EXPECT_LT(g->rows.back().row->size.x, 60.0F);
}

TEST(Layout, SectionsKeepTheirFormats) {
    LayoutJob job;
    TextFormat a = TextFormat::simple({14.0F, FontFamily::proportional()}, Color32::rgba(255, 0, 0));
    TextFormat b = TextFormat::simple({20.0F, FontFamily::monospace()}, Color32::rgba(0, 0, 255));
    job.append("red ", 0.0F, a);
    job.append("more", 0.0F, a);
    EXPECT_EQ(job.sections.size(), 1U);
    job.append("blue", 2.0F, b);
    ASSERT_EQ(job.sections.size(), 2U);
    const auto g = lay(job);
    const Mesh& m = g->rows[0].row->visuals.mesh;
    EXPECT_EQ(m.vertices.front().color, Color32::rgba(255, 0, 0));
    EXPECT_EQ(m.vertices.back().color, Color32::rgba(0, 0, 255));
    // The larger font raises the row.
    EXPECT_GT(g->rows[0].row->size.y, 20.0F);
}

TEST(Layout, UnderlineAndBackgroundAddQuads) {
    LayoutJob job;
    TextFormat f = TextFormat::simple({14.0F, FontFamily::proportional()}, testing::BLACK);
    f.underline = Stroke{1.0F, Color32::rgba(0, 0, 0)};
    f.background = Color32::rgba(255, 255, 0);
    job.append("ab", 0.0F, f);
    const auto g = lay(job);
    // two glyph quads, one background and one underline
    EXPECT_EQ(g->num_vertices, 16U);
}

TEST(Layout, TwoSizesGetSeparateImages) {
    FontSet& fonts = testing::interface_fonts();
    lay(job_of("Q", 11.0F));
    const std::size_t before = fonts.atlas().used_texels();
    lay(job_of("Q", 11.0F));
    EXPECT_EQ(fonts.atlas().used_texels(), before);
    lay(job_of("Q", 23.0F));
    EXPECT_GT(fonts.atlas().used_texels(), before);
}

TEST(SubpixelBins, QuarterPixelBins) {
    struct Case {
        float x;
        int pixel;
        int bin;
    };
    for (const Case& c : {Case{10.9F, 11, 0}, Case{10.3F, 10, 1}, Case{-0.3F, -1, 3},
                          Case{10.5F, 10, 2}, Case{10.7F, 10, 3}, Case{0.0F, 0, 0}}) {
        const SubpixelBin b = subpixel_bin(c.x, true);
        EXPECT_EQ(b.pixel, c.pixel) << c.x;
        EXPECT_EQ(b.bin, c.bin) << c.x;
    }
    EXPECT_EQ(subpixel_bin(10.3F, false).bin, 0);
    EXPECT_EQ(round_to_pixel(NAN), 0);
    EXPECT_EQ(round_to_pixel(1e20F), INT_MAX);
}

TEST(FontFamilies, InvisibleAndMissingCharacters) {
    FontSet& fonts = testing::interface_fonts();
    Font& font = fonts.font(FontFamily::proportional());
    const StyledMetrics m = font.styled_metrics(1.0F, 14.0F, {});
    EXPECT_FALSE(font.glyph_info(U'\u200F', m).glyph_id);
    EXPECT_EQ(font.glyph_info(U'\uFEFF', m).advance_unscaled, 0.0F);
    EXPECT_EQ(font.face_for(U'\u200F'), font.faces().front());
    // A character no face has draws the replacement.
    const ResolvedGlyph r = font.glyph_info(U'\U0001FAE8', m);
    EXPECT_TRUE(r.glyph_id);
    EXPECT_GT(r.advance_unscaled, 0.0F);
}

TEST(FontSets, BadFontBytesAreReportedByName) {
    FontDefinitions defs;
    defs.font_data["Broken"] = FontData::owned(base::ByteVector{1, 2, 3, 4});
    defs.families[FontFamily::proportional()] = {"Broken"};
    auto set = FontSet::create(defs);
    ASSERT_FALSE(set);
    EXPECT_TRUE(set.error().text().starts_with("Error parsing \"Broken\" TTF/OTF font file: "))
        << set.error().text();
}

TEST(FontSets, FamilyWithoutFacesHasZeroMetrics) {
    FontDefinitions defs;
    auto set = FontSet::create(defs);
    ASSERT_TRUE(set);
    const StyledMetrics m = (*set)->font(FontFamily::proportional()).styled_metrics(1.0F, 14.0F, {});
    EXPECT_EQ(m.row_height, 0.0F);
    EXPECT_EQ(m.scale, 0.0F);
}

} // namespace
} // namespace quillery::gui_text

namespace quillery::gui_text {
namespace {

TEST(Layout, InvalidUtf8IsReadAsReplacementCharacters) {
    // Found by fuzzing: an invalid byte inside mixed right-to-left text made the
    // reordering read past the levels of a row.
    LayoutJob job = testing::job_of(std::string("\xd9\x85\xd8\xb1 \xd8\xa8\x32\x83\xd9\x85 e\xcc\x81 PDF", 20), 14.0F, 40.0F);
    job.bidi_reorder = true;
    const auto g = testing::lay(job);
    EXPECT_TRUE(fonts::utf::valid(g->text()));
    std::size_t glyphs = 0;
    for (const PlacedRow& r : g->rows) glyphs += r.row->glyphs.size() + (r.ends_with_newline ? 1 : 0);
    std::size_t chars = 0;
    fonts::utf::for_each(g->text(), [&](char32_t) { ++chars; });
    EXPECT_EQ(glyphs, chars);
}

} // namespace
} // namespace quillery::gui_text

namespace quillery::gui_text {
namespace {

TextFormat plain(float size = 14.0F) { return TextFormat::simple({size, FontFamily::proportional()}, testing::BLACK); }

TEST(SectionLayout, LetterSpacingBetweenClustersOnly) {
    LayoutJob a;
    a.append("ab", 0.0F, plain());
    LayoutJob b;
    TextFormat spaced = plain();
    spaced.extra_letter_spacing = 3.0F;
    b.append("ab", 0.0F, spaced);
    const float wa = testing::lay(a)->intrinsic_size.x;
    const float wb = testing::lay(b)->intrinsic_size.x;
    // One gap between two clusters; none before the first.
    EXPECT_NEAR(wb - wa, 3.0F, 0.01F);
}

TEST(SectionLayout, LeadingSpaceAndEmptySections) {
    LayoutJob job;
    job.append("", 5.0F, plain(30.0F));
    job.append("x", 0.0F, plain());
    const auto g = testing::lay(job);
    ASSERT_EQ(g->rows.size(), 1U);
    EXPECT_NEAR(g->rows[0].row->glyphs[0].pos.x, 5.0F, 0.01F);
    // A paragraph made of one empty section takes that section's line height.
    LayoutJob empty;
    empty.append("", 0.0F, plain(30.0F));
    const float h30 = testing::lay(empty)->rows[0].row->size.y;
    LayoutJob small;
    small.append("", 0.0F, plain(10.0F));
    EXPECT_GT(h30, testing::lay(small)->rows[0].row->size.y);
}

TEST(SectionLayout, NewlinesWithoutBreaking) {
    LayoutJob job = testing::job_of("a\nb");
    job.break_on_newline = false;
    const auto g = testing::lay(job);
    ASSERT_EQ(g->rows.size(), 1U);
    EXPECT_EQ(g->rows[0].row->glyphs.size(), 3U);
    LayoutJob broken = testing::job_of("a\n");
    const auto h = testing::lay(broken);
    ASSERT_EQ(h->rows.size(), 2U);
    EXPECT_EQ(h->rows[1].row->size.y, h->rows[0].row->size.y);
}

TEST(SectionLayout, ItalicsShiftTheTopOfTheQuad) {
    TextFormat f = plain();
    f.italics = true;
    LayoutJob job;
    job.append("l", 0.0F, f);
    const auto g = testing::lay(job);
    const Mesh& m = g->rows[0].row->visuals.mesh;
    ASSERT_EQ(m.vertices.size(), 4U);
    const float height = m.vertices[2].pos.y - m.vertices[0].pos.y;
    EXPECT_NEAR(m.vertices[0].pos.x - m.vertices[2].pos.x, 0.25F * height, 1e-4);
}

TEST(SectionLayout, GlyphPositionsSnapToPixelsAtEveryScale) {
    for (float ppp : {1.0F, 1.5F, 2.0F}) {
        const auto g = testing::lay(testing::job_of("Snap to pixels"), ppp);
        for (const Glyph& gl : g->rows[0].row->glyphs) {
            const float px = gl.pos.x * ppp;
            EXPECT_NEAR(px, std::round(px), 1e-3) << ppp;
        }
    }
}

} // namespace
} // namespace quillery::gui_text

namespace quillery::gui_text {
namespace {

TEST(Elision, RightToLeftRowShowsTheEllipsisAtItsLeftEnd) {
    LayoutJob job = testing::job_of("مرحبا بكم في البرنامج الجديد للمستندات", 14.0F, 90.0F);
    job.bidi_reorder = true;
    job.wrap.max_rows = 1;
    const auto g = testing::lay(job);
    ASSERT_EQ(g->rows.size(), 1U);
    ASSERT_TRUE(g->elided);
    const auto& gs = g->rows[0].row->glyphs;
    ASSERT_EQ(gs.back().chr, U'\u2026');
    EXPECT_FALSE(gs.back().bidi);
    float min_x = INFINITY;
    for (const Glyph& gl : gs) min_x = std::min(min_x, gl.pos.x);
    EXPECT_EQ(gs.back().pos.x, min_x);
}

TEST(Elision, EmptyLastRowGetsTheEllipsisAtZero) {
    LayoutJob job = testing::job_of("\nsecond line", 14.0F, 200.0F);
    job.wrap.max_rows = 1;
    const auto g = testing::lay(job);
    ASSERT_EQ(g->rows.size(), 1U);
    ASSERT_EQ(g->rows[0].row->glyphs.size(), 1U);
    EXPECT_EQ(g->rows[0].row->glyphs[0].chr, U'\u2026');
    EXPECT_EQ(g->rows[0].row->glyphs[0].pos.x, 0.0F);
}

} // namespace
} // namespace quillery::gui_text
