#include <gtest/gtest.h>

#include "gui_text/galley_cache.hpp"
#include "gui_text/test_fonts.hpp"

namespace quillery::gui_text {
namespace {

TEST(GalleyCache, ReusesWithinAFrameAndDropsWhatAFrameDidNotUse) {
    GalleyCache cache;
    FontSet& fonts = testing::interface_fonts();
    const LayoutJob a = testing::job_of("cached");
    const LayoutJob bad = testing::job_of(std::string("bad \xff byte"));
    const auto first = cache.layout(fonts, a, 1.0F);
    EXPECT_EQ(cache.layout(fonts, a, 1.0F), first);
    // A job that needed repair is still found again.
    const auto repaired = cache.layout(fonts, bad, 1.0F);
    EXPECT_EQ(cache.layout(fonts, bad, 1.0F), repaired);
    EXPECT_NE(cache.layout(fonts, a, 2.0F), first); // another scale is another galley
    cache.begin_frame();
    EXPECT_EQ(cache.layout(fonts, a, 1.0F), first); // used in the last frame: kept
    cache.begin_frame();
    cache.begin_frame();
    EXPECT_EQ(cache.size(), 0U);
}

TEST(GalleyCache, LongTextsAreLaidOutPerParagraphAndStacked) {
    GalleyCache cache;
    FontSet& fonts = testing::interface_fonts();
    std::string text;
    for (int i = 0; i < 60; ++i) text += "Paragraph number " + std::to_string(i) + " of a long text.\n";
    const LayoutJob job = testing::job_of(text);
    const auto g = cache.layout(fonts, job, 1.0F);
    const auto whole = testing::lay(job);
    ASSERT_EQ(g->rows.size(), whole->rows.size());
    EXPECT_EQ(g->rect.height(), whole->rect.height());
    EXPECT_EQ(g->rows[5].row->text(), whole->rows[5].row->text());
    EXPECT_EQ(g->rows[5].pos.y, whole->rows[5].pos.y);
    EXPECT_TRUE(g->rows[5].ends_with_newline);
}

} // namespace
} // namespace quillery::gui_text
