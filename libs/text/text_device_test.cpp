#include "text/text_device.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace quillery::text {
namespace {

// An upright glyph of a left-to-right line: x from x0, 10 wide, em box from
// y - 8 to y + 2 (y down).
CapturedGlyph upright(std::string text, float x0, float y = 100, std::array<double, 2> dir = {1, 0}) {
    CapturedGlyph g;
    g.dir64 = dir;
    g.glyph.text = std::move(text);
    g.glyph.quad = {{{x0, y + 2}, {x0 + 10, y + 2}, {x0 + 10, y - 8}, {x0, y - 8}}};
    g.glyph.rect = {x0, y - 8, x0 + 10, y + 2};
    return g;
}

TEST(TextMerge, OneLineOneDirectionOnly) {
    const std::vector<CapturedGlyph> line = {upright("f", 0), upright("i", 10)};
    const auto merged = merge(line, "fi");
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->glyph.text, "fi");
    EXPECT_FLOAT_EQ(merged->glyph.rect.x0, 0);
    EXPECT_FLOAT_EQ(merged->glyph.rect.x1, 20);
    EXPECT_FLOAT_EQ(merged->glyph.rect.y0, 92);
    EXPECT_FLOAT_EQ(merged->glyph.rect.y1, 102);
    // Corner 0 stays start-bottom.
    EXPECT_FLOAT_EQ(merged->glyph.quad[0].x, 0);
    EXPECT_FLOAT_EQ(merged->glyph.quad[0].y, 102);

    struct Case {
        const char* name;
        std::vector<CapturedGlyph> glyphs;
    };
    const std::vector<Case> refused = {
        {"two lines", {upright("a", 0, 100), upright("b", 10, 130)}},
        {"opposite direction", {upright("a", 0), upright("b", 10, 100, {-1, 0})}},
        {"directions too far apart", {upright("a", 0), upright("b", 10, 100, {0.98, 0.199})}},
        {"not finite", {upright("a", NAN)}},
        {"nothing", {}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(merge(c.glyphs, "x"));
    }
    EXPECT_TRUE(merge(std::vector{upright("a", 0), upright("b", 10, 100, {0.99, 0.14})}, "ab"));
}

TEST(TextMerge, ReplaceRun) {
    std::vector<CapturedGlyph> glyphs = {upright("a", 0), upright("b", 10), upright("c", 20),
                                         upright("d", 0, 200)};
    EXPECT_FALSE(replace_run(glyphs, {}, "x"));
    EXPECT_FALSE(replace_run(glyphs, std::vector<std::size_t>{9}, "x"));
    EXPECT_TRUE(replace_run(glyphs, std::vector<std::size_t>{2}, "C"));
    EXPECT_EQ(glyphs[2].glyph.text, "C");
    // Across two lines: refused, nothing changes.
    EXPECT_FALSE(replace_run(glyphs, std::vector<std::size_t>{0, 3}, "x"));
    EXPECT_EQ(glyphs[0].glyph.text, "a");
    EXPECT_TRUE(replace_run(glyphs, std::vector<std::size_t>{0, 1, 9}, "ab"));
    EXPECT_EQ(glyphs[0].glyph.text, "ab");
    EXPECT_FLOAT_EQ(glyphs[0].glyph.rect.x1, 20);
    EXPECT_EQ(glyphs[1].glyph.text, "");
    EXPECT_EQ(glyphs.size(), 4u);
}

TEST(TextDevice, MarkedContentDepthAndReplacementSpans) {
    TextDevice device({});
    // An EMC at depth 0 leaves the depth at 0; a span opened inside another
    // is ignored; a span with only control characters adds no glyph but
    // keeps its record.
    device.end_marked_content();
    device.begin_marked_content("Span", std::nullopt);
    device.actual_text("\x01");
    device.end_marked_content();
    device.finish();
    EXPECT_TRUE(device.glyphs.empty());
    EXPECT_TRUE(device.replaced.empty()); // no glyph was drawn inside it: nothing to merge
}

} // namespace
} // namespace quillery::text
