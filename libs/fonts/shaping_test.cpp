#include "fonts/shaping.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "fonts/test_programs.hpp"

namespace quillery::fonts {
namespace {

const std::string ARABIC_FILE = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";

std::vector<std::uint32_t> ids(const std::vector<ShapedCluster>& clusters) {
    std::vector<std::uint32_t> out;
    for (const auto& c : clusters)
        for (const auto& g : c.glyphs) out.push_back(g.id);
    return out;
}

std::vector<std::string> texts(const std::vector<ShapedCluster>& clusters) {
    std::vector<std::string> out;
    for (const auto& c : clusters) out.push_back(c.text);
    return out;
}

// The cluster texts the rule gives for hb-shape's output on the same text.
std::vector<std::string> hb_texts(const std::vector<test::HbGlyph>& glyphs,
                                  const std::string& text) {
    std::vector<std::uint32_t> starts;
    for (const auto& g : glyphs) starts.push_back(g.cluster);
    std::ranges::sort(starts);
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    std::vector<std::string> out;
    std::optional<std::uint32_t> last;
    for (const auto& g : glyphs) {
        if (last == g.cluster) continue;
        last = g.cluster;
        const auto next = std::ranges::upper_bound(starts, g.cluster);
        const std::size_t end = next == starts.end() ? text.size() : *next;
        out.push_back(text.substr(g.cluster, end - g.cluster));
    }
    return out;
}

TEST(ShapingFaces, BuiltInScripts) {
    ASSERT_NE(face(ShapedScript::Arabic), nullptr);
    ASSERT_NE(face(ShapedScript::Thai), nullptr);
    ASSERT_NE(face(ShapedScript::Latin), nullptr);
    EXPECT_EQ(font_of(ShapedScript::Arabic)->family, "Noto Sans Arabic");
    EXPECT_EQ(font_of(ShapedScript::Thai)->family, "Noto Sans Thai");
    EXPECT_EQ(font_of(ShapedScript::Latin), &latin_shaping_face());
    // The same face every time.
    EXPECT_EQ(face(ShapedScript::Arabic), face(ShapedScript::Arabic));
    EXPECT_TRUE(arabic_has(U'ب'));
    EXPECT_FALSE(arabic_has(U'日'));
    EXPECT_TRUE(thai_has(U'ก'));
    EXPECT_FALSE(thai_has(U'日'));
}

TEST(ShapeWith, ArabicWordsAgainstHbShape) {
    const ShapingFace& arabic = *face(ShapedScript::Arabic);
    for (const std::string word : {"بيت", "السلام", "لا إله إلا الله", "مُحَمَّد", "كتب ٣٤٥"}) {
        const auto clusters = shape_with(arabic, word, true, ShapedScript::Arabic);
        ASSERT_TRUE(clusters) << word;
        const auto glyphs = ids(*clusters);
        EXPECT_EQ(std::ranges::count(glyphs, 0u), 0) << word;
        const auto oracle = test::hb_shape(
            ARABIC_FILE, word, {"--cluster-level=2", "--direction=rtl", "--script=arab"});
        ASSERT_TRUE(oracle) << "hb-shape failed (libharfbuzz-bin)";
        std::vector<std::uint32_t> expected;
        for (const auto& g : *oracle) expected.push_back(g.gid);
        EXPECT_EQ(glyphs, expected) << word;
        EXPECT_EQ(texts(*clusters), hb_texts(*oracle, word)) << word;
        for (const auto& c : *clusters) EXPECT_EQ(c.script, ShapedScript::Arabic);
    }
}

TEST(ShapeWith, JoinedFormsAndPageOrder) {
    const ShapingFace& arabic = *face(ShapedScript::Arabic);
    const std::string word = "بيت"; // beh, yeh, teh: initial, medial, final
    const auto joined = shape_with(arabic, word, true, ShapedScript::Arabic).value();
    ASSERT_EQ(joined.size(), 3u);
    // Left to right on the page: teh (bytes 4-6), yeh, beh (bytes 0-2).
    EXPECT_EQ(texts(joined), (std::vector<std::string>{"ت", "ي", "ب"}));
    for (std::size_t i = 0; i < 3; ++i) {
        const auto alone = shape_with(arabic, joined[i].text, true, ShapedScript::Arabic).value();
        ASSERT_EQ(alone.size(), 1u);
        EXPECT_NE(alone[0].glyphs[0].id, joined[i].glyphs[0].id) << joined[i].text;
        EXPECT_GT(joined[i].advance, 0);
    }
    // A mark stays in its own cluster at the character level, placed by an offset.
    const auto marked = shape_with(arabic, "بُ", true, ShapedScript::Arabic).value();
    ASSERT_EQ(marked.size(), 2u);
    EXPECT_EQ(marked[0].text, "ُ");
    EXPECT_EQ(marked[0].advance, 0);
    EXPECT_TRUE(marked[0].glyphs[0].x != 0 || marked[0].glyphs[0].y != 0);
}

TEST(ShapeWith, ThaiLatinAndMissingGlyphs) {
    const auto thai = shape_with(*face(ShapedScript::Thai), "ภาษาไทย", false, ShapedScript::Thai);
    ASSERT_TRUE(thai);
    EXPECT_EQ(thai->size(), 7u);
    EXPECT_EQ(thai->back().text, "ย"); // the last start runs to the end
    EXPECT_EQ(shape_with(*face(ShapedScript::Thai), "ภาษา日", false, ShapedScript::Thai).error(),
              GlyphError::Missing);

    const auto latin = shape_with(*face(ShapedScript::Latin), "Ab c", false, ShapedScript::Latin);
    ASSERT_TRUE(latin);
    EXPECT_EQ(texts(*latin), (std::vector<std::string>{"A", "b", " ", "c"}));
    double x = 0;
    for (const auto& c : *latin) x += c.advance;
    EXPECT_GT(x, 1.5);
    EXPECT_LT(x, 3);
    EXPECT_TRUE(shape_with(*face(ShapedScript::Latin), "", false, ShapedScript::Latin)->empty());
}

TEST(ShapeWith, InvalidUtf8GivesNoPartialText) {
    const auto clusters =
        shape_with(*face(ShapedScript::Latin), "a\xC3", false, ShapedScript::Latin);
    // The lone lead byte becomes U+FFFD, which Inter draws or not; either way
    // no cluster text cuts a character.
    if (!clusters) return;
    for (const auto& c : *clusters) EXPECT_TRUE(c.text == "a" || c.text == "\xC3");
}

TEST(ShapeArabicFrom, ChosenFaces) {
    const DorixFont& arabic = *font_of(ShapedScript::Arabic);
    const auto from = shape_arabic_from(arabic, "سلام", true).value();
    EXPECT_EQ(
        ids(from),
        ids(shape_with(*face(ShapedScript::Arabic), "سلام", true, ShapedScript::Arabic).value()));
    const DorixFont junk{"Junk",
                         "Regular",
                         {"Arab"},
                         std::make_shared<const FontFile>(
                             "Junk", base::share(base::to_vector("not a font at all")))};
    EXPECT_EQ(shape_arabic_from(junk, "سلام", true).error(), GlyphError::NoFont);
}

TEST(ShapeHebrew, NeedsAHebrewFace) {
    if (face(ShapedScript::Hebrew)) GTEST_SKIP() << "a Hebrew face is installed";
    EXPECT_EQ(shape_hebrew("abc", false).error(), GlyphError::NoFont);
    EXPECT_FALSE(hebrew_has(U'א'));
}

TEST(BidiRuns, BaseDirectionAndVisualRuns) {
    const auto abc = bidi_runs("abc");
    EXPECT_FALSE(abc.rtl);
    EXPECT_EQ(abc.runs, (std::vector<BidiRun>{{0, 3, false}}));
    EXPECT_FALSE(bidi_runs("123").rtl);
    const auto empty = bidi_runs("");
    EXPECT_FALSE(empty.rtl);
    EXPECT_TRUE(empty.runs.empty());

    // "שלום abc": a right-to-left paragraph; abc (level 2) is left of the
    // Hebrew word and the space that follows it.
    const auto hebrew = bidi_runs("שלום abc");
    EXPECT_TRUE(hebrew.rtl);
    EXPECT_EQ(hebrew.runs, (std::vector<BidiRun>{{9, 12, false}, {0, 9, true}}));
    // A Latin word then an Arabic one: left to right, the Latin run first.
    const auto mixed = bidi_runs("abc سلام");
    EXPECT_FALSE(mixed.rtl);
    EXPECT_EQ(mixed.runs, (std::vector<BidiRun>{{0, 4, false}, {4, 12, true}}));
    // A character beyond the Basic Multilingual Plane keeps its byte range.
    EXPECT_EQ(bidi_runs("a😀b").runs, (std::vector<BidiRun>{{0, 6, false}}));
}

TEST(ShapingFaces, SharedBetweenThreads) {
    const auto expected =
        ids(shape_with(*face(ShapedScript::Arabic), "السلام عليكم", true, ShapedScript::Arabic)
                .value());
    std::vector<std::thread> threads;
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                const auto r = shape_with(*face(ShapedScript::Arabic), "السلام عليكم", true,
                                          ShapedScript::Arabic);
                ok[t] += r && ids(*r) == expected;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(std::ranges::count(ok, 20), 8);
}

} // namespace
} // namespace quillery::fonts
