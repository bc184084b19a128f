#include <gtest/gtest.h>

#include "gui_text/imgui_paint.hpp"
#include "gui_text/test_fonts.hpp"

namespace quillery::gui_text {
namespace {

struct DrawList {
    ImGuiContext* ctx = ImGui::CreateContext();
    ImDrawList list{ImGui::GetDrawListSharedData()};
    DrawList() {
        list._ResetForNewFrame();
        list.Flags |= ImDrawListFlags_AllowVtxOffset;
        list.PushClipRectFullScreen();
        list.PushTextureID(ImTextureID{});
    }
    ~DrawList() { ImGui::DestroyContext(ctx); }
};

TEST(ImGuiPaint, GlyphQuadsSampleTheAtlasWithNormalisedCoordinates) {
    const auto g = testing::lay(testing::job_of("Hi"));
    DrawList d;
    const auto tex = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(7));
    PaintOptions o;
    o.override_color = Color32::rgba(255, 0, 0);
    paint_galley(d.list, *g, {10.25F, 20.0F}, tex, testing::interface_fonts().atlas(), o);
    ASSERT_EQ(d.list.VtxBuffer.Size, static_cast<int>(g->num_vertices));
    for (const ImDrawCmd& cmd : d.list.CmdBuffer)
        if (cmd.ElemCount > 0) {
            EXPECT_EQ(cmd.TextureId, tex);
        }
    for (const ImDrawVert& v : d.list.VtxBuffer) {
        EXPECT_GE(v.uv.x, 0.0F);
        EXPECT_LE(v.uv.x, 1.0F);
        EXPECT_EQ(v.col, IM_COL32(255, 0, 0, 255));
        // The origin is taken to a whole pixel.
        EXPECT_EQ(v.pos.x, std::round(v.pos.x));
    }
}

TEST(ImGuiPaint, RowsLargerThanSixteenBitIndicesGoInBatches) {
    // 20,000 glyphs on one row: 80,000 vertices.
    const auto g = testing::lay(testing::job_of(std::string(20000, 'x')));
    ASSERT_GT(g->rows[0].row->visuals.mesh.vertices.size(), 65536U);
    DrawList d;
    paint_galley(d.list, *g, {0, 0}, ImTextureID{}, testing::interface_fonts().atlas());
    EXPECT_EQ(d.list.IdxBuffer.Size, static_cast<int>(g->num_indices));
    // Every index addresses a vertex of its own batch.
    for (const ImDrawCmd& cmd : d.list.CmdBuffer)
        for (unsigned i = cmd.IdxOffset; i < cmd.IdxOffset + cmd.ElemCount; ++i)
            EXPECT_LT(cmd.VtxOffset + d.list.IdxBuffer[static_cast<int>(i)], static_cast<unsigned>(d.list.VtxBuffer.Size));
}

} // namespace
} // namespace quillery::gui_text
