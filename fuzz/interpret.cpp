// The page interpreter over the input as a page's content, in a document
// whose resources hold a little of everything (fonts, a Type 3 glyph that
// shows itself, a form, an image, patterns, a shading, ExtGStates with a soft
// mask, optional content), into a device that runs Type 3 procedures, pattern
// cells and soft-mask groups as the rasterising device does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cos/document.hpp"
#include "graphics/budgets.hpp"
#include "graphics/page.hpp"
#include "interpreter/interpret.hpp"
#include "interpreter/procedures.hpp"
#include "model/page_tree.hpp"

#include "pdf_builder.hpp"

namespace {

using namespace quillery;

const char* const resources =
    "<< /Font << /F1 10 0 R /T3 11 0 R >> /XObject << /Fm 12 0 R /Im 13 0 R >> "
    "/Pattern << /P1 14 0 R /P2 15 0 R /P3 18 0 R >> /Shading << /Sh 16 0 R >> "
    "/ExtGState << /GS0 << /ca 0.5 /CA 0.5 /BM /Multiply /LW 2 /D [[1 2] 0] >> "
    "/GS1 << /SMask << /S /Luminosity /G 12 0 R >> >> /GS2 << /SMask /None /TR /Identity >> >> "
    "/ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <000000FFFFFF>] /CS1 [/Pattern /DeviceRGB] "
    "/DefaultRGB /DeviceRGB >> /Properties << /L1 17 0 R >> >>";

std::string document(const std::string& content) {
    std::vector<std::pair<int, std::string>> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [17 0 R] /D << /OFF [17 0 R] >> "
            ">> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3,
         std::string(
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources ") +
             resources + " >>"},
        {10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {11, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] "
             "/CharProcs << /a 19 0 R /b 20 0 R >> /Encoding << /Differences [97 /a /b] >> "
             "/FirstChar 97 /LastChar 98 /Widths [10 10] /Resources " +
                 std::string(resources) + " >>"},
        {17, "<< /Type /OCG /Name (L) >>"},
    };
    std::vector<std::pair<int, std::pair<std::string, std::string>>> streams = {
        {4, {"", content}},
        {12,
         {"/Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /K true >> /Resources " +
              std::string(resources),
          "0 0 5 5 re f /Fm Do /T3 5 Tf BT (ab) Tj ET"}},
        {13,
         {"/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask "
          "13 0 R",
          "abcd"}},
        {14,
         {"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 "
          "/Resources " +
              std::string(resources),
          "0 0 2 2 re f /P1 scn 0 0 1 1 re f"}},
        {15,
         {"/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4",
          "0 0 3 3 re f"}},
        {16,
         {"/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
          "/BitsPerFlag 8 /Decode [0 1 0 1 0 1 0 1 0 1]",
          std::string("\x00\x00\x00\x10\x20\x30", 6)}},
        {19, {"", "10 0 0 0 10 10 d1 0 0 5 5 re f /T3 1 Tf BT (a) Tj ET"}},
        {20, {"", "10 0 d0 /Im Do"}},
    };
    fuzzing::PdfBuilder pdf;
    for (const auto& [num, body] : objects) pdf.object(num, body);
    for (const auto& [num, s] : streams) pdf.stream(num, s.first, s.second);
    pdf.object(
        18, "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords "
            "[0 0 1 0] "
            "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /BBox [0 0 "
            "5 5] >> >>");
    return pdf.finish(21);
}

class RunningDevice : public interpreter::Device {
public:
    explicit RunningDevice(interpreter::Context& context)
        : context_(context) {}
    void draw_glyph(const graphics::Glyph& glyph, const graphics::Matrix& transform,
                    const graphics::Matrix& glyph_transform, const interpreter::Paint& paint,
                    const interpreter::GlyphDrawMode&) override {
        if (glyph.kind() == graphics::Glyph::Kind::Type3)
            interpreter::draw_type3_glyph(glyph, transform, glyph_transform, paint, context_,
                                          *this);
        else if (auto outline = glyph.outline())
            (void)outline->bounds();
    }
    void draw_path(const graphics::Path& path, const graphics::Matrix&,
                   const interpreter::Paint& paint, const interpreter::DrawMode&) override {
        (void)path.bounds();
        if (paint.pattern && paint.pattern->pattern->tiling())
            interpreter::draw_tiling_cell(*paint.pattern, paint.pattern->matrix, context_, *this);
    }
    // Each distinct mask is drawn once, as the rasterising device's mask
    // cache does.
    void set_soft_mask(const interpreter::SharedSoftMask& mask) override {
        if (!mask) return;
        for (const auto& id : drawn_)
            if (id == mask->identity) return;
        drawn_.push_back(mask->identity);
        interpreter::draw_soft_mask_group(*mask, {}, context_, *this);
    }

private:
    interpreter::Context& context_;
    std::vector<graphics::ObjectId> drawn_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    const std::string pdf = document(std::string(reinterpret_cast<const char*>(data), size));
    auto doc = cos::Document::open(base::share(base::ByteVector(pdf.begin(), pdf.end())));
    if (!doc) return 0;
    const auto pages = model::pages(*doc);
    if (pages.empty()) return 0;
    const graphics::PageView page(*doc, pages[0]);
    interpreter::Context context(*doc, page.initial_transform(), {0, 0, 612, 792},
                                 interpreter::InterpreterCache::make(), {});
    RunningDevice device(context);
    graphics::ContentReader reader = page.content(graphics::thread_budgets().content_left);
    interpreter::interpret_content(reader, page.resources(), context, device);
    return 0;
}
