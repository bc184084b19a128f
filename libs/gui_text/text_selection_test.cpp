#include <gtest/gtest.h>

#include "gui_text/test_fonts.hpp"
#include "gui_text/text_selection.hpp"

namespace quillery::gui_text {
namespace {

using testing::job_of;
using testing::lay;

std::shared_ptr<const Galley> bidi(std::string text, float wrap = INFINITY) {
    LayoutJob job = job_of(std::move(text), 14.0F, wrap);
    job.bidi_reorder = true;
    return lay(job);
}

TEST(CaretKeys, PlainTextEnds) {
    const auto g = lay(job_of("abc"));
    CCursorRange r = CCursorRange::one({0, false});
    EXPECT_TRUE(r.on_key_press(Os::Other, *g, {}, Key::Left));
    EXPECT_EQ(r.primary, text_start());
    r = CCursorRange::one(text_end(*g));
    r.on_key_press(Os::Other, *g, {}, Key::Right);
    EXPECT_EQ(r.primary, (CCursor{3, true}));
    EXPECT_FALSE(r.on_key_press(Os::Other, *g, {}, Key::Other));
}

TEST(CaretKeys, SelectAllOnEmptyText) {
    const auto g = lay(job_of(""));
    CCursorRange r;
    Modifiers m;
    m.command = true;
    EXPECT_TRUE(r.on_key_press(Os::Other, *g, m, Key::A));
    EXPECT_EQ(r.primary, (CCursor{0, true}));
    EXPECT_EQ(r.secondary, (CCursor{0, false}));
}

TEST(CaretKeys, LeftInARightToLeftRowMovesLogicallyForward) {
    const auto g = bidi("\u0645\u0631\u062D\u0628\u0627");
    CCursorRange r = CCursorRange::one({0, false});
    ASSERT_TRUE(r.on_key_press(Os::Other, *g, {}, Key::Left));
    EXPECT_EQ(r.primary.index, 1U);
    r.on_key_press(Os::Other, *g, {}, Key::Right);
    EXPECT_EQ(r.primary.index, 0U);
}

TEST(CaretKeys, ShiftExtendsAndPlainArrowCollapsesVisually) {
    const auto g = bidi("\u0645\u0631\u062D\u0628\u0627");
    CCursorRange r = CCursorRange::one({1, false});
    Modifiers shift;
    shift.shift = true;
    r.on_key_press(Os::Other, *g, shift, Key::Left); // logically forward
    EXPECT_EQ(r.primary.index, 2U);
    EXPECT_EQ(r.secondary.index, 1U);
    // The logically first end lies visually to the right: Left collapses onto index 2.
    CCursorRange left = r;
    left.on_key_press(Os::Other, *g, {}, Key::Left);
    EXPECT_EQ(left.primary.index, 2U);
    EXPECT_TRUE(left.is_empty());
    CCursorRange right = r;
    right.on_key_press(Os::Other, *g, {}, Key::Right);
    EXPECT_EQ(right.primary.index, 1U);
}

TEST(CaretKeys, MacControlWithArrowsKeepsTheCaretAndCollapses) {
    const auto g = lay(job_of("abc def"));
    CCursorRange r{{5, false}, {2, false}, std::nullopt};
    Modifiers ctrl;
    ctrl.ctrl = true;
    EXPECT_TRUE(r.on_key_press(Os::Mac, *g, ctrl, Key::Right));
    EXPECT_EQ(r.primary, (CCursor{5, false}));
    EXPECT_TRUE(r.is_empty());
    EXPECT_TRUE(r.on_key_press(Os::Mac, *g, ctrl, Key::E));
    EXPECT_EQ(r.primary, (CCursor{7, false}));
}

TEST(CaretKeys, WordSteps) {
    const auto g = lay(job_of("one two three"));
    CCursorRange r = CCursorRange::one({0, false});
    Modifiers ctrl;
    ctrl.ctrl = true;
    r.on_key_press(Os::Other, *g, ctrl, Key::Right);
    EXPECT_EQ(r.primary.index, 3U);
    r.on_key_press(Os::Other, *g, ctrl, Key::Right);
    EXPECT_EQ(r.primary.index, 4U);
    r.on_key_press(Os::Other, *g, ctrl, Key::Left);
    EXPECT_EQ(r.primary.index, 3U);
    // In a mixed row the word step stays in screen order.
    const auto m = bidi("abc \u0645\u0631\u062D \u0628\u0627");
    const auto w = bidi_visual_word(*m, {0, false}, true);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->index, 3U);
}

TEST(Accessibility, ChunkOffsets) {
    // A row starting at character 300: one of 300 characters before it.
    Galley g;
    auto row = [](std::size_t n, bool nl) {
        auto r = std::make_shared<Row>();
        r->glyphs.resize(n);
        return PlacedRow{r, {}, nl};
    };
    g.rows.push_back(row(299, true));
    g.rows.push_back(row(400, false));
    const auto c = ccursor_from_accessibility_text_position(7, g, accessibility_chunk_id(7, 1, 1), 10);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->index, 565U);
    EXPECT_FALSE(ccursor_from_accessibility_text_position(7, g, 12345, 0));
    CCursorRange r;
    EXPECT_FALSE(r.on_accessibility_selection(7, g, 1, 0, accessibility_chunk_id(7, 0, 0), 0));
    EXPECT_TRUE(r.on_accessibility_selection(7, g, accessibility_chunk_id(7, 0, 0), 5,
                                             accessibility_chunk_id(7, 0, 0), 1));
    EXPECT_EQ(r.primary.index, 5U);
}

TEST(SelectionPainting, MixedRowPaintsOneRectanglePerVisualPiece) {
    // An English word inside Arabic: selecting the word and the next Arabic
    // letter gives two pieces on screen.
    auto g = bidi("\u0645\u0631 PDF \u062D\u0628");
    const std::size_t before = g->rows[0].row->visuals.mesh.indices.size();
    std::vector<RowVertexIndices> rects;
    // Logical D F, a space and the first Arabic letter after it: P stands between them on screen.
    paint_text_selection(g, {}, {{8, false}, {4, false}, std::nullopt}, &rects);
    EXPECT_EQ(rects.size(), 2U);
    EXPECT_EQ(g->rows[0].row->visuals.mesh.indices.size(), before + 12);
    // Selection rectangles come before the glyph quads.
    const Mesh& m = g->rows[0].row->visuals.mesh;
    EXPECT_EQ(m.vertices[m.indices[0]].color, SelectionVisuals{}.fill);
}

TEST(SelectionPainting, NewlineRowsExtendHalfARow) {
    auto g = lay(job_of("ab\ncd"));
    const float width = g->rows[0].row->size.x;
    std::vector<RowVertexIndices> rects;
    paint_text_selection(g, {}, {{4, false}, {1, false}, std::nullopt}, &rects);
    ASSERT_EQ(rects.size(), 2U);
    const Mesh& m = g->rows[0].row->visuals.mesh;
    EXPECT_FLOAT_EQ(m.vertices[rects[0].vertex_indices[1]].pos.x, width + g->rows[0].row->size.y / 2);
    // Nothing for an empty range; the original galley is left alone.
    auto h = lay(job_of("xy"));
    const auto original = h;
    paint_text_selection(h, {}, CCursorRange::one({1, false}));
    EXPECT_EQ(h, original);
}

TEST(Composition, SelectionIsLimitedToTheComposition) {
    const auto g = lay(job_of("abcdef"));
    ImGuiContext* ctx = ImGui::CreateContext();
    ImDrawList list(ImGui::GetDrawListSharedData());
    list._ResetForNewFrame();
    list.PushClipRectFullScreen();
    std::optional<std::pair<std::size_t, std::size_t>> sel{{1, 9}};
    paint_ime_preedit_text_visuals(list, *g, {{1, false}, {4, false}}, sel, {0, 0}, 14.0F, {}, 0.0);
    EXPECT_EQ(sel->second, 3U);
    sel = std::pair<std::size_t, std::size_t>{0, 0};
    const auto again = paint_ime_preedit_text_visuals(list, *g, {{1, false}, {4, false}}, sel, {0, 0},
                                                      14.0F, {}, 0.2);
    ASSERT_TRUE(again);
    EXPECT_NEAR(*again, 0.3, 1e-6);
    EXPECT_GT(list.VtxBuffer.Size, 0);
    ImGui::DestroyContext(ctx);
}

} // namespace
} // namespace quillery::gui_text
