#include "text/arrangement.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/flows.hpp"
#include "text/logical_order.hpp"
#include "text/quality.hpp"

namespace quillery::text {
namespace {

TextGlyph glyph(std::string text, float x0, float y0, float x1, float y1) {
    TextGlyph g;
    g.text = std::move(text);
    g.rect = {x0, y0, x1, y1};
    g.quad = {{{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}};
    return g;
}

// A word of one-character glyphs 6 wide, 10 high, starting at x on line y;
// a space of one glyph width is left where the text has ' '.
void word(std::vector<TextGlyph>& out, std::string_view text, float x, float y) {
    for (const char c : text) {
        if (c != ' ') out.push_back(glyph(std::string(1, c), x, y, x + 6, y + 10));
        x += c == ' ' ? 4 : 6;
    }
}

// The text of an arrangement: lines joined by '\n', spaces by ' '.
std::string read(std::span<const TextGlyph> glyphs, const Arranged& a) {
    std::string s;
    for (std::size_t k = 0; k < a.order.size(); ++k) {
        if (k > 0 && a.lines[k] != a.lines[k - 1]) s += '\n';
        else if (a.space_before[k]) s += ' ';
        s += glyphs[a.order[k]].text;
    }
    return s;
}

std::string arrange(const std::vector<TextGlyph>& glyphs) {
    const std::vector<Spacing> spacing(glyphs.size());
    return read(glyphs, arrange_spaced(glyphs, spacing));
}

TEST(TextSpacedArrangement, EmptyAndSingle) {
    EXPECT_TRUE(arrange_spaced({}, {}).order.empty());
    const std::vector<TextGlyph> one = {glyph("a", 0, 0, 5, 10)};
    const Arranged a = arrange_spaced(one, std::vector<Spacing>(1));
    EXPECT_EQ(a.order, (std::vector<std::size_t>{0}));
    EXPECT_EQ(a.lines, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(a.space_before, (std::vector<std::uint8_t>{0}));
}

TEST(TextSpacedArrangement, WordsLinesAndDuplicates) {
    struct Case {
        const char* name;
        std::vector<TextGlyph> glyphs;
        std::string expected;
    };
    std::vector<Case> cases;
    {
        Case c{"words and lines", {}, "hello world\nsecond line"};
        word(c.glyphs, "hello world", 0, 0);
        word(c.glyphs, "second line", 0, 12);
        cases.push_back(std::move(c));
    }
    {
        Case c{"drawn right part first", {}, "left right"};
        word(c.glyphs, "right", 34, 0);
        word(c.glyphs, "left", 0, 0);
        cases.push_back(std::move(c));
    }
    {
        Case c{"every glyph drawn twice (fill then stroke)", {}, "bold"};
        for (const char ch : std::string("bold")) {
            const float x = float(ch - 'a');
            (void)x;
        }
        float x = 0;
        for (const char ch : std::string("bold")) {
            c.glyphs.push_back(glyph(std::string(1, ch), x, 0, x + 6, 10));
            c.glyphs.push_back(glyph(std::string(1, ch), x + 0.5f, 0, x + 6.5f, 10));
            x += 6;
        }
        cases.push_back(std::move(c));
    }
    {
        Case c{"a long word drawn twice is dropped as a segment", {}, "shadow"};
        word(c.glyphs, "shadow", 0, 0);
        word(c.glyphs, "shadow", 0.3f, 0.3f);
        cases.push_back(std::move(c));
    }
    {
        // Heading above two columns with level first lines.
        Case c{"heading and two columns", {}, "Title\naaa aa\nbbb bb\nccc cc\nddd dd"};
        word(c.glyphs, "Title", 60, 0);
        word(c.glyphs, "aaa aa", 0, 20);
        word(c.glyphs, "ccc cc", 100, 20);
        word(c.glyphs, "bbb bb", 0, 32);
        word(c.glyphs, "ddd dd", 100, 32);
        cases.push_back(std::move(c));
    }
    {
        Case c{"dot leaders", {}, "Intro..........9"};
        word(c.glyphs, "Intro", 0, 0);
        float x = 30;
        for (int i = 0; i < 10; ++i, x += 3) c.glyphs.push_back(glyph(".", x, 0, x + 2, 10));
        c.glyphs.push_back(glyph("9", x, 0, x + 6, 10));
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(arrange(c.glyphs), c.expected);
    }
}

TEST(TextSpacedArrangement, RightToLeftColumnsReadRightFirst) {
    std::vector<TextGlyph> g;
    // Hebrew letters, two columns, each one line; level first lines.
    auto hebrew = [&](float x, float y, std::u8string_view letters) {
        std::string s(letters.begin(), letters.end());
        // each letter is two bytes
        for (std::size_t i = 0; i < s.size(); i += 2) {
            g.push_back(glyph(s.substr(i, 2), x, y, x + 6, y + 10));
            x -= 6;
        }
    };
    hebrew(150, 0, u8"אבג"); // right column, drawn right to left
    hebrew(30, 0, u8"דהו");  // left column
    const std::string text = arrange(g);
    EXPECT_EQ(text, "אבג\nדהו");
}

TEST(TextLineSpacing, HebrewWithDigitsAndLetterSpacing) {
    // Digits 1 2 3, a word gap, a three-letter Hebrew word drawn left to right.
    std::vector<TextGlyph> g;
    float x = 0;
    for (const char* d : {"1", "2", "3"}) {
        g.push_back(glyph(d, x, 0, x + 6, 10));
        x += 6;
    }
    x += 5;
    for (const char* h : {"ג", "ב", "א"}) {
        g.push_back(glyph(h, x, 0, x + 6, 10));
        x += 6;
    }
    EXPECT_EQ(arrange(g), "אבג 123");

    // Letter-spaced text: letter gaps 1, word gap 4 (height 10).
    std::vector<TextGlyph> spaced;
    x = 0;
    for (const char c : std::string("ab cd")) {
        if (c == ' ') {
            x += 3;
            continue;
        }
        spaced.push_back(glyph(std::string(1, c), x, 0, x + 6, 10));
        x += 7;
    }
    EXPECT_EQ(arrange(spaced), "ab cd");

    // CJK glyphs 4 apart (0.4 h) get no space.
    std::vector<TextGlyph> cjk = {glyph("日", 0, 0, 10, 10), glyph("本", 14, 0, 24, 10)};
    EXPECT_EQ(arrange(cjk), "日本");
}

struct Line {
    std::vector<TextGlyph> glyphs;
    std::vector<const TextGlyph*> refs;
    std::vector<std::size_t> order;
    std::vector<std::uint8_t> flags;
    // Glyphs laid out left to right in visual order; '|' before a glyph sets
    // its space flag.
    explicit Line(std::vector<std::string> visual) {
        float x = 0;
        bool flag = false;
        for (auto& t : visual) {
            if (t == "|") {
                flag = true;
                x += 3;
                continue;
            }
            glyphs.push_back(glyph(t, x, 0, x + 6, 10));
            flags.push_back(flag);
            flag = false;
            x += 6;
        }
        for (const auto& g : glyphs) refs.push_back(&g);
        for (std::size_t i = 0; i < glyphs.size(); ++i) order.push_back(i);
    }
    std::string logical() {
        logical_order(refs, order, flags);
        std::string s;
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (flags[k]) s += ' ';
            s += glyphs[order[k]].text;
        }
        return s;
    }
};

TEST(TextLogicalOrder, ArabicLines) {
    struct Case {
        const char* name;
        std::vector<std::string> visual;
        std::string expected;
    };
    // a b c d: alef, beh, teh, theh; drawn in visual order.
    const std::string a = "ا", b = "ب", c = "ت", d = "ث";
    const std::vector<Case> cases = {
        {"two words", {b, a, "|", d, c}, c + d + " " + a + b},
        {"Latin word inside", {d, c, "|", "X", "Y", "|", b, a}, a + b + " XY " + c + d},
        {"digits keep their order", {d, c, "|", "1", "2", "3", "|", b, a}, a + b + " 123 " + c + d},
        {"left-to-right based line", {"H", "i", "|", b, a, "|", "y", "o", "u"}, "Hi " + a + b + " you"},
        {"no right-to-left text", {"a", "b"}, "ab"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Line line(t.visual);
        EXPECT_EQ(line.logical(), t.expected);
    }
}

TEST(TextLogicalOrder, MarksRideOnTheirBaseInCombiningClassOrder) {
    // beh with shadda (33) drawn left of fatha (30), both over the beh.
    std::vector<TextGlyph> g = {glyph("ب", 0, 0, 6, 10), glyph("\u0651", 1, 0, 1, 10),
                                glyph("\u064E", 2, 0, 2, 10), glyph("ا", 6, 0, 12, 10)};
    std::vector<const TextGlyph*> refs;
    for (const auto& x : g) refs.push_back(&x);
    std::vector<std::size_t> order = {0, 1, 2, 3};
    std::vector<std::uint8_t> flags(4, 0);
    logical_order(refs, order, flags);
    EXPECT_EQ(order, (std::vector<std::size_t>{3, 0, 2, 1}));
    EXPECT_EQ(flags, (std::vector<std::uint8_t>(4, 0)));
    // Mismatched lengths change nothing.
    std::vector<std::uint8_t> short_flags(3, 1);
    std::vector<std::size_t> same = {0, 1, 2, 3};
    logical_order(refs, same, short_flags);
    EXPECT_EQ(same, (std::vector<std::size_t>{0, 1, 2, 3}));
}

TEST(TextLogicalOrder, SeparatorsAndBase) {
    EXPECT_TRUE(source_separator("a ", "b"));
    EXPECT_TRUE(source_separator("a", " b"));
    EXPECT_FALSE(source_separator("", "b"));
    EXPECT_TRUE(rtl_base("اب"));
    EXPECT_FALSE(rtl_base("اa"));
    EXPECT_FALSE(rtl_base(""));
}

TEST(TextFlows, QuadrantsAndEmission) {
    // Upright line, then a label reading downwards (quadrant 1) at the right.
    std::vector<CapturedGlyph> cg;
    auto upright = [&](std::string t, float x, float y) {
        CapturedGlyph c;
        c.glyph = glyph(std::move(t), x, y, x + 6, y + 10);
        cg.push_back(std::move(c));
    };
    auto down = [&](std::string t, float x, float y) {
        CapturedGlyph c;
        c.rotation = 1;
        c.dir64 = {0, 1};
        c.glyph.text = std::move(t);
        c.glyph.rect = {x, y, x + 10, y + 6};
        c.glyph.quad = {{{x, y}, {x, y + 6}, {x + 10, y + 6}, {x + 10, y}}};
        c.glyph.dir = {0, 1};
        cg.push_back(std::move(c));
    };
    upright("a", 0, 100);
    upright("b", 6, 100);
    down("u", 300, 10);
    down("p", 300, 16);
    std::vector<std::optional<TextGlyph>> slots;
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < cg.size(); ++i) {
        slots.push_back(cg[i].glyph);
        kept.push_back(i);
    }
    PageText page;
    form_flows({cg, kept, slots, 400, 400, nullptr, nullptr}, page);
    EXPECT_EQ(page.text(), "up\nab");
    EXPECT_EQ(page.lines, (std::vector<std::uint32_t>{0, 0, 1, 1}));

    // An empty flow.
    const Flow empty = arrange_flow(cg, {}, {}, false, 2, SpacingMap{});
    EXPECT_TRUE(empty.order.empty());
    EXPECT_EQ(empty.top, std::numeric_limits<float>::infinity());
    EXPECT_EQ(empty.quadrant, 2);
}

TEST(TextPageText, SeparatorsOfARange) {
    PageText p;
    for (const char* t : {"a", "b", "c", "d"}) p.glyphs.push_back(glyph(t, 0, 0, 1, 1));
    p.lines = {0, 0, 1, 1};
    p.space_before = {0, 1, 1, 0};
    EXPECT_EQ(p.text(), "a b\ncd");
    p.tab_before = {0, 0, 0, 1};
    EXPECT_EQ(p.text(), "a b\nc\td");
    EXPECT_EQ(p.text(1, 3), "b\nc");
    EXPECT_EQ(PageText{}.text(), "");
}

TEST(TextQualityCounts, CharacterKinds) {
    struct Case {
        std::string text;
        TextQuality expected;
    };
    const std::vector<Case> cases = {
        {" \u00A0\u3000", {0, 0, 0, 0, false}},
        {"\u200B", {1, 0, 0, 0, false}},
        {"\uFFFD\u0007\u0086\uE000\uF8FF\uFDD0\uFFFE\U0001FFFF", {8, 0, 8, 0, false}},
        {"\u0085", {0, 0, 0, 0, false}},
        {"\u0661\u00B2\u0644a9", {5, 5, 0, 0, false}},
        {"$+\u00A9\u2192\u20C1", {5, 0, 0, 5, false}},
        {".\u060C", {2, 0, 0, 0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PageText p;
        p.glyphs.push_back(glyph(c.text, 0, 0, 1, 1));
        const TextQuality q = quality(p);
        EXPECT_EQ(q.chars, c.expected.chars);
        EXPECT_EQ(q.alphanumeric, c.expected.alphanumeric);
        EXPECT_EQ(q.suspicious, c.expected.suspicious);
        EXPECT_EQ(q.symbols, c.expected.symbols);
    }
    PageText garbled;
    garbled.garbled = true;
    EXPECT_TRUE(quality(garbled).garbled);
}

} // namespace
} // namespace quillery::text
