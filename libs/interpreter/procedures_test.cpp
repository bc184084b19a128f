#include "interpreter/procedures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "interpreter/test_support.hpp"

namespace quillery::interpreter {
namespace {

using namespace testing_support;

// Records, and runs Type 3 procedures, pattern cells and soft-mask groups
// as the rasterising device does.
class RunningDevice : public RecordingDevice {
public:
    Context* context = nullptr;
    // Where cells are drawn: by default straight into the page's device
    // space under the pattern's matrix; a test may give them a tile of
    // their own.
    std::optional<Matrix> cell_transform;
    std::optional<Rect> tile_box;

    void draw_glyph(const graphics::Glyph& glyph, const Matrix& transform,
                    const Matrix& glyph_transform, const Paint& paint,
                    const GlyphDrawMode& mode) override {
        RecordingDevice::draw_glyph(glyph, transform, glyph_transform, paint, mode);
        if (glyph.kind() == graphics::Glyph::Kind::Type3 && mode.kind == GlyphDrawMode::Kind::Fill)
            draw_type3_glyph(glyph, transform, glyph_transform, paint, *context, *this);
    }
    void draw_rect(const Rect& rect, const Matrix& transform, const Paint& paint,
                   const DrawMode& mode) override {
        RecordingDevice::draw_rect(rect, transform, paint, mode);
        if (paint.pattern && paint.pattern->pattern->tiling())
            draw_tiling_cell(*paint.pattern, cell_transform.value_or(paint.pattern->matrix),
                             *context, *this, tile_box, [this](Context& c) { context = &c; });
    }
    void set_soft_mask(const SharedSoftMask& mask) override {
        RecordingDevice::set_soft_mask(mask);
        if (mask) draw_soft_mask_group(*mask, Matrix{}, *context, *this);
    }
};

// Cells are drawn into a tile of `tile_box` under `cell_transform` when
// they are given.
Run run_running(const std::string& pdf, std::optional<Matrix> cell_transform = std::nullopt,
                std::optional<Rect> tile_box = std::nullopt) {
    Run out;
    auto doc = cos::Document::open(base::share(base::ByteVector(pdf.begin(), pdf.end())));
    if (!doc) return out;
    const auto pages = model::pages(*doc);
    const graphics::PageView page(*doc, pages.at(0));
    Context context(*doc, Matrix{}, Rect{0, 0, 612, 792}, InterpreterCache::make(), {});
    RunningDevice device;
    device.context = &context;
    device.cell_transform = cell_transform;
    device.tile_box = tile_box;
    graphics::ContentReader reader = page.content(graphics::thread_budgets().content_left);
    interpret_content(reader, page.resources(), context, device);
    out.lines = device.lines();
    return out;
}

TEST(Procedures, Type3GlyphsShapeOrOwnColours) {
    const auto run = run_running(one_page_pdf(
        "BT /T3 10 Tf 1 0 0 rg 5 6 Td (ab) Tj ET", "<< /Font << /T3 5 0 R >> >>",
        {object(5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] "
                   "/FontMatrix [0.1 0 0 0.1 0 0] /CharProcs << /a 6 0 R /b 7 0 R >> "
                   "/Encoding << /Differences [97 /a /b] >> /FirstChar 97 /LastChar 98 "
                   "/Widths [10 10] >>"),
         stream(6, "", "10 0 0 0 10 10 d1 0 0 5 5 re f"),
         stream(7, "", "10 0 d0 0 0 1 rg 0 0 4 4 re f")}));
    std::vector<std::string> rects;
    for (const auto& l : run.lines)
        if (l.starts_with("draw_rect")) rects.push_back(l);
    ASSERT_EQ(rects.size(), 2u) << ::testing::PrintToString(run.lines);
    // d1: a shape in the text's colour; glyph space is a tenth of text space
    // at size 10, placed at the text position.
    EXPECT_EQ(rects[0], "draw_rect fill nonzero rect=[0 0 5 5] transform=[1 0 0 1 5 6] "
                        "paint=DeviceRGB(1 0 0)@1");
    // d0: its own colour, one glyph width further.
    EXPECT_EQ(rects[1], "draw_rect fill nonzero rect=[0 0 4 4] transform=[1 0 0 1 15 6] "
                        "paint=DeviceRGB(0 0 1)@1");
}

TEST(Procedures, SelfReferenceStopsAtTheNestingLimits) {
    // A glyph procedure showing its own glyph, a cell painting with its own
    // pattern: each level draws one rectangle until the limit.
    const auto glyphs = run_running(
        one_page_pdf("BT /T3 10 Tf (a) Tj ET", "<< /Font << /T3 5 0 R >> >>",
                     {object(5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] "
                                "/FontMatrix [0.1 0 0 0.1 0 0] /CharProcs << /a 6 0 R >> "
                                "/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                                "/Widths [10] /Resources << /Font << /T3 5 0 R >> >> >>"),
                      stream(6, "", "10 0 d0 0 0 5 5 re f BT /T3 10 Tf (a) Tj ET")}));
    EXPECT_EQ(glyphs.count("draw_rect"), graphics::MAX_TYPE3_NESTING);
    const auto cells = run_running(
        one_page_pdf("/Pattern cs /P scn 0 0 9 9 re f", "<< /Pattern << /P 5 0 R >> >>",
                     {stream(5,
                             "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 "
                             "/YStep 4 /Resources << /Pattern << /P 5 0 R >> >>",
                             "/Pattern cs /P scn 0 0 9 9 re f")}));
    EXPECT_EQ(cells.count("draw_rect"), max_procedure_depth + 1);
}

TEST(Procedures, FormsInsideCellsKeepCounting) {
    // A cell drawing a form that paints with the cell's pattern: the form
    // depth is shared by the sub-contexts, so the chain ends.
    const auto run = run_running(one_page_pdf(
        "/Pattern cs /P scn 0 0 9 9 re f", "<< /Pattern << /P 5 0 R >> /XObject << /Fm 6 0 R >> >>",
        {stream(5,
                "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 "
                "/YStep 4 /Resources << /XObject << /Fm 6 0 R >> >>",
                "/Fm Do"),
         stream(6, "/Subtype /Form /BBox [0 0 9 9] /Resources << /Pattern << /P 5 0 R >> >>",
                "/Pattern cs /P scn 0 0 9 9 re f")}));
    EXPECT_EQ(run.count("draw_rect"), max_procedure_depth + 1);
}

TEST(Procedures, TilingCellsColouredAndUncoloured) {
    const auto run = run_running(one_page_pdf(
        "/Pattern cs /P1 scn 0 0 10 10 re f /CS0 cs 0.5 /P2 scn 0 0 20 20 re f",
        "<< /Pattern << /P1 5 0 R /P2 6 0 R >> /ColorSpace << /CS0 [/Pattern /DeviceGray] >> >>",
        {stream(5,
                "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 "
                "/Matrix [2 0 0 2 0 0]",
                "1 0 0 rg 0 0 2 2 re f"),
         stream(6, "/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4",
                "0 0 3 3 re f")}));
    std::vector<std::string> paints;
    for (const auto& l : run.paints())
        if (!l.starts_with("draw_rect fill nonzero rect=[0 0 10 10]") &&
            !l.starts_with("draw_rect fill nonzero rect=[0 0 20 20]"))
            paints.push_back(l);
    EXPECT_THAT(paints,
                ::testing::ElementsAre(
                    "push_clip_path nonzero path=M 0 0 L 8 0 L 8 8 L 0 8 Z",
                    "draw_rect fill nonzero rect=[0 0 2 2] transform=[2 0 0 2 0 0] "
                    "paint=DeviceRGB(1 0 0)@1",
                    "pop_clip_path", "push_clip_path nonzero path=M 0 0 L 4 0 L 4 4 L 0 4 Z",
                    "draw_rect fill nonzero rect=[0 0 3 3] transform=[1 0 0 1 0 0] "
                    "paint=DeviceGray(0.5)@1",
                    "pop_clip_path"));
}

TEST(Procedures, TilingCellsStartWithTheTileAsClipBox) {
    // The page's clip box, (100, 100)–(102, 102), lies in another device
    // space than the 24 × 24 tile the cell is drawn into: sh in the cell
    // fills the tile, and a clip rectangle in the cell reaches the tile even
    // though it contains the page's box. A Type 3 glyph drawn by the cell
    // runs in the cell's context; the glyph after the fill in the page's.
    const auto run = run_running(
        one_page_pdf("q 100 100 2 2 re W n /Pattern cs /P scn 100 100 2 2 re f Q "
                     "BT /T3 1 Tf (a) Tj ET",
                     "<< /Pattern << /P 5 0 R >> /Font << /T3 7 0 R >> >>",
                     {stream(5,
                             "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 24 24] "
                             "/XStep 24 /YStep 24 /Resources << /Shading << /S 6 0 R >> "
                             "/Font << /T3 7 0 R >> >>",
                             "q 0 0 12 200 re W n /S sh Q BT /T3 1 Tf (a) Tj ET"),
                      object(6, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 24 0] "
                                "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] "
                                "/C1 [0 0 1] /N 1 >> >>"),
                      object(7, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] "
                                "/FontMatrix [1 0 0 1 0 0] /CharProcs << /a 8 0 R >> "
                                "/Encoding << /Differences [97 /a] >> /FirstChar 97 "
                                "/LastChar 97 /Widths [1] "
                                "/Resources << /Shading << /S 6 0 R >> >> >>"),
                      stream(8, "", "1 0 d0 /S sh")}),
        Matrix{}, Rect{0, 0, 24, 24});
    std::vector<std::string> cell;
    for (const auto& l : run.paints())
        if (!l.starts_with("draw_glyph")) cell.push_back(l);
    EXPECT_THAT(cell, ::testing::ElementsAre(
                          "push_clip_path nonzero path=M 100 100 L 102 100 L 102 102 L 100 102 Z",
                          "draw_rect fill nonzero rect=[100 100 102 102] transform=[1 0 0 1 0 0] "
                          "paint=pattern(tiling)@1",
                          // The cell: its BBox, its clip, sh over the tile (within the clip).
                          "push_clip_path nonzero path=M 0 0 L 24 0 L 24 24 L 0 24 Z",
                          "push_clip_path nonzero path=M 0 0 L 12 0 L 12 200 L 0 200 Z",
                          "draw_rect fill nonzero rect=[0 0 12 24] transform=[1 0 0 1 0 0] "
                          "paint=pattern(shading)@1",
                          "pop_clip_path",
                          // The glyph in the cell: sh over the tile.
                          "draw_rect fill nonzero rect=[0 0 24 24] transform=[1 0 0 1 0 0] "
                          "paint=pattern(shading)@1",
                          "pop_clip_path", "pop_clip_path",
                          // The glyph on the page: sh over the page's box.
                          "draw_rect fill nonzero rect=[0 0 612 792] transform=[1 0 0 1 0 0] "
                          "paint=pattern(shading)@1"));
}

TEST(Procedures, SoftMaskGroupDrawnUnderItsMatrix) {
    const auto run = run_running(
        one_page_pdf("2 0 0 2 0 0 cm /GS0 gs 0 0 1 1 re f",
                     "<< /ExtGState << /GS0 << /SMask << /S /Luminosity /G 5 0 R >> >> >> >>",
                     {stream(5, "/Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >>",
                             "0.5 g 0 0 3 3 re f")}));
    EXPECT_THAT(run.lines, ::testing::Contains("draw_rect fill nonzero rect=[0 0 3 3] "
                                               "transform=[2 0 0 2 0 0] paint=DeviceGray(0.5)@1"));
}

} // namespace
} // namespace quillery::interpreter
