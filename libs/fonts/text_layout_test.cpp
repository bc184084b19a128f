#include "fonts/text_layout.hpp"

#include <gtest/gtest.h>

#include "fonts/test_script_faces.hpp"

namespace quillery::fonts::script_text {
namespace {

std::string family(const FaceSet& set, const Glyph& g) {
    return set.faces[g.face].family;
}

class Layout : public ::testing::Test {
protected:
    void SetUp() override {
        set_ = test::script_faces();
        if (!set_) GTEST_SKIP() << "a font file of the test faces is missing";
    }
    FontResult<Text> lay(std::string_view row, std::optional<bool> rtl = std::nullopt) {
        return Text::with_direction(row, "Helvetica", rtl, *set_);
    }
    const FaceSet* set_ = nullptr;
};

TEST_F(Layout, RowRules) {
    for (const std::string& row :
         std::vector<std::string>{"a\nb", "a\rb", std::string(16385, 'a')}) {
        const auto t = lay(row);
        ASSERT_FALSE(t);
        EXPECT_EQ(t.error().text(), "appearance text must be one row of at most 16384 UTF-8 bytes");
    }
    EXPECT_TRUE(lay(std::string(16384, 'a')));
    const auto tab = lay("a\tb");
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->text, "a b");
    const auto empty = lay("");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->glyphs.empty());
    EXPECT_EQ(empty->width, 0);
    EXPECT_FALSE(empty->rtl);
    EXPECT_TRUE(lay("", true)->rtl);
}

TEST_F(Layout, LatinRow) {
    const auto t = lay("abc");
    ASSERT_TRUE(t) << t.error().text();
    ASSERT_EQ(t->glyphs.size(), 3u);
    EXPECT_FALSE(t->missing);
    EXPECT_FALSE(t->rtl);
    double sum = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(family(*set_, t->glyphs[i]), "Inter");
        EXPECT_EQ(t->glyphs[i].text, std::string(1, "abc"[i]));
        if (i > 0) {
            EXPECT_GT(t->glyphs[i].x, t->glyphs[i - 1].x);
        }
        sum += t->clusters[i].width;
    }
    EXPECT_DOUBLE_EQ(t->width, sum);
    const auto [ascent, descent] = t->vertical(*set_);
    EXPECT_GE(ascent, 0.8);
    EXPECT_LE(descent, -0.2);
    EXPECT_EQ(Text{}.vertical(*set_), std::make_pair(0.8, -0.2));
}

TEST_F(Layout, RightToLeftWithNumber) {
    const auto t = lay("\u05E9\u05DC\u05D5\u05DD 123");
    ASSERT_TRUE(t) << t.error().text();
    EXPECT_TRUE(t->rtl);
    EXPECT_FALSE(t->missing);
    // Visual order: the digits (an even run) on the left, in reading order,
    // then the Hebrew word with its first letter rightmost.
    std::vector<std::string> texts;
    for (const Glyph& g : t->glyphs) texts.push_back(g.text);
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(texts[0], "1");
    EXPECT_EQ(texts[1], "2");
    EXPECT_EQ(texts[2], "3");
    EXPECT_EQ(texts.back(), "\u05E9");
    for (std::size_t i = 1; i < t->glyphs.size(); ++i)
        EXPECT_GE(t->glyphs[i].x, t->glyphs[i - 1].x);
    EXPECT_EQ(family(*set_, t->glyphs.back()), "Noto Sans Hebrew");
}

TEST_F(Layout, ArabicWordInLatinRow) {
    // The Arabic run holds three segments: Arabic letters, an arrow only Inter
    // draws, Arabic letters. Reversed for the odd level, the second Arabic
    // segment comes first (further left).
    const auto t = lay("ab \u0645\u0631\u2192\u062D\u0628 cd");
    ASSERT_TRUE(t) << t.error().text();
    EXPECT_FALSE(t->rtl);
    EXPECT_FALSE(t->missing);
    std::vector<std::string> order;
    for (const Glyph& g : t->glyphs)
        if (order.empty() || order.back() != family(*set_, g)) order.push_back(family(*set_, g));
    EXPECT_EQ(order, (std::vector<std::string>{"Inter", "Noto Sans Arabic", "Inter",
                                               "Noto Sans Arabic", "Inter"}));
    const auto at = [&](std::string_view text) {
        const auto it = std::find_if(t->glyphs.begin(), t->glyphs.end(),
                                     [&](const Glyph& g) { return g.text == text; });
        return it == t->glyphs.end() ? -1.0 : it->x;
    };
    EXPECT_LT(at("\u0628"), at("\u2192"));
    EXPECT_LT(at("\u2192"), at("\u0645"));
    EXPECT_LT(at("a"), at("\u0628"));
    EXPECT_LT(at("\u0645"), at("c"));
}

TEST_F(Layout, ClustersAndMarks) {
    // Thai consonant and vowel sign: one cluster, text on the first glyph.
    const auto t = lay("\u0E01\u0E35");
    ASSERT_TRUE(t) << t.error().text();
    ASSERT_EQ(t->clusters.size(), 1u);
    EXPECT_EQ(t->clusters[0].chars, 2u);
    ASSERT_EQ(t->glyphs.size(), 2u);
    EXPECT_EQ(t->glyphs[0].text, "\u0E01\u0E35");
    EXPECT_EQ(t->glyphs[1].text, "");
    EXPECT_EQ(t->glyphs[1].cluster, 0u);
}

TEST_F(Layout, UndrawableCharacters) {
    const auto t = lay("a\U0010FFFDb\U0010FFFC");
    ASSERT_TRUE(t) << t.error().text();
    EXPECT_EQ(t->missing, U'\U0010FFFD');
    EXPECT_EQ(t->text, "a\U0010FFFDb\U0010FFFC");
    ASSERT_EQ(t->glyphs.size(), 4u);
    EXPECT_EQ(t->glyphs[1].text, "?");
    // A Cyrillic letter is drawn through the Latin retry and is not missing.
    const auto cyr = lay("\u0416");
    ASSERT_TRUE(cyr);
    EXPECT_FALSE(cyr->missing);
    EXPECT_EQ(family(*set_, cyr->glyphs[0]), "Inter");

    // Without a face for "?", an undrawable character fails the row.
    std::vector<Candidate> hebrew_only = {
        {"Noto Sans Hebrew", "Regular", {"Hebr"}, test::hebrew_program()}};
    const auto no_latin = FaceSet::build(hebrew_only, {}, nullptr);
    const auto failed =
        Text::with_direction("\u05D0\U0010FFFD", "Helvetica", std::nullopt, no_latin);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "the bundled Latin fallback is unavailable");
    EXPECT_TRUE(Text::with_direction("\u05D0", "Helvetica", std::nullopt, no_latin));
}

TEST_F(Layout, NeutralsBetweenArabicWords) {
    const auto t = lay("\u0645\u0631 \u0645\u0631 12 \u0645\u0631");
    ASSERT_TRUE(t) << t.error().text();
    EXPECT_TRUE(t->rtl);
    for (const Glyph& g : t->glyphs) {
        if (g.text == " ") {
            EXPECT_EQ(family(*set_, g), "Noto Sans Arabic");
        }
        if (g.text == "1") {
            EXPECT_EQ(family(*set_, g), "Inter");
        }
    }
}

} // namespace
} // namespace quillery::fonts::script_text
