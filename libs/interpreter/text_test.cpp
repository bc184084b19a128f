#include "interpreter/text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "interpreter/test_support.hpp"

namespace quillery::interpreter {
namespace {

using namespace testing_support;

std::vector<std::string> glyph_modes(const Run& run) {
    std::vector<std::string> out;
    for (const auto& l : run.lines) {
        if (!l.starts_with("draw_glyph")) continue;
        out.push_back(l.substr(11, l.find(' ', 11) - 11));
    }
    return out;
}

TEST(Text, HelveticaFallbackForTjOnly) {
    const auto tj = run_content("BT 1 0 0 1 10 20 Tm (Hi) Tj ET");
    ASSERT_EQ(tj.count("draw_glyph"), 2u) << ::testing::PrintToString(tj.lines);
    const auto quote = run_content("BT (Hi) ' ET");
    EXPECT_EQ(quote.count("draw_glyph"), 0u);
    const auto missing = run_content("BT /Nope 12 Tf (Hi) ' ET");
    EXPECT_EQ(missing.count("draw_glyph"), 2u);
}

TEST(Text, RenderModes) {
    struct Case {
        const char* content;
        bool single_fill;
        std::vector<std::string> modes;
    };
    const std::vector<Case> cases = {
        {"BT 0 Tr (a) Tj ET", false, {"fill"}},
        {"BT 1 Tr (a) Tj ET", false, {"stroke"}},
        {"BT 2 Tr (a) Tj ET", false, {"fill", "stroke"}},
        {"BT 2 Tr (a) Tj ET", true, {"fill"}},
        {"BT 6 Tr (a) Tj ET", true, {"fill"}},
        {"BT 3 Tr (a) Tj ET", false, {"invisible"}},
        {"BT 7 Tr (a) Tj ET", false, {"clip"}},
        {"BT 9 Tr (a) Tj ET", false, {"fill"}},
        {"BT -1 Tr (a) Tj ET", false, {"fill"}},
        {"BT 5.9 Tr (a) Tj ET", false, {"stroke"}},
    };
    for (const auto& c : cases) {
        const auto run = run_pdf(
            one_page_pdf(c.content), {}, [](Context&) {}, c.single_fill);
        EXPECT_EQ(glyph_modes(run), c.modes) << c.content;
    }
}

TEST(Text, TextClipAtET) {
    const auto clipped = run_content("BT /F 10 Tf 7 Tr (a) Tj ET 0 0 1 1 re f",
                                     "<< /Font << /F << /Type /Font /Subtype /Type1 "
                                     "/BaseFont /Helvetica >> >> >>");
    const auto paints = clipped.paints();
    ASSERT_GE(paints.size(), 3u);
    EXPECT_TRUE(paints[1].starts_with("push_clip_path nonzero path=M ")) << paints[1];
    // Spaces have no outline: nothing to clip with.
    const auto spaces = run_content("BT /F 10 Tf 7 Tr (   ) Tj ET 0 0 1 1 re f",
                                    "<< /Font << /F << /Type /Font /Subtype /Type1 "
                                    "/BaseFont /Helvetica >> >> >>");
    EXPECT_EQ(spaces.count("push_clip_path"), 0u);
}

TEST(Text, PlacementAndAdvance) {
    const auto run =
        run_content("BT /F 10 Tf 2 0 0 2 100 200 Tm 50 Tz (ab) Tj [(a) -1000 (b)] TJ ET",
                    "<< /Font << /F << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >>");
    std::vector<std::string> transforms;
    for (const auto& l : run.lines) {
        const auto at = l.find("glyph_transform=");
        if (at != std::string::npos)
            transforms.push_back(l.substr(at + 16, l.find(']', at) - at - 15));
    }
    // Courier is 600 units wide: 6 at size 10, 3 at 50 % scaling, 6 on the
    // page at the matrix's scale 2; the TJ number moves 10 × 0.5 × 2 = 10.
    EXPECT_THAT(transforms,
                ::testing::ElementsAre("[0.01 0 0 0.02 100 200]", "[0.01 0 0 0.02 106 200]",
                                       "[0.01 0 0 0.02 112 200]", "[0.01 0 0 0.02 128 200]"));
}

} // namespace
} // namespace quillery::interpreter
