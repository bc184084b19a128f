// Whole-page rendering at a low resolution: an input that is a PDF file has
// its first pages rendered; any other input is a page's content in a
// document whose resources hold a little of everything (fonts, a Type 3
// glyph, a knockout form, an image with a soft mask, patterns, shadings,
// ExtGStates with soft masks and blend modes, optional content) and whose
// page carries annotations (a keep-orientation stamp, a highlight without
// appearance, a keep-size widget).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cos/document.hpp"
#include "graphics/page.hpp"
#include "model/page_tree.hpp"
#include "raster/page_render.hpp"

#include "pdf_builder.hpp"

namespace {

using namespace quillery;

// Inputs past this are not rendered (the interpreter's own fuzz target
// covers long content).
constexpr std::size_t max_input = 1 << 17;
// Pages of a PDF input rendered.
constexpr std::size_t max_pages = 2;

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
        {3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Annots "
                        "[21 0 R 22 0 R "
                        "23 0 R] /Contents 4 0 R /Resources ") +
                resources + " >>"},
        {10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {11, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] "
             "/CharProcs << /a 19 0 R /b 20 0 R >> /Encoding << /Differences [97 /a /b] >> "
             "/FirstChar 97 /LastChar 98 /Widths [10 10] /Resources " +
                 std::string(resources) + " >>"},
        {17, "<< /Type /OCG /Name (L) >>"},
        {21, "<< /Type /Annot /Subtype /Stamp /F 24 /Rect [10 10 50 40] /AP << /N 12 0 R >> >>"},
        {22, "<< /Type /Annot /Subtype /Highlight /Rect [0 0 9 9] /QuadPoints [0 9 9 9 0 0 9 0] "
             "/C [1 1 0] /CA 0.5 >>"},
        {23, "<< /Type /Annot /Subtype /Widget /F 8 /Rect [60 60 90 70] /AS /On /AP << /N << "
             "/On 12 0 R >> >> >>"},
    };
    std::vector<std::pair<int, std::pair<std::string, std::string>>> streams = {
        {4, {"", content}},
        {12,
         {"/Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /K true >> /Resources " +
              std::string(resources),
          // Not itself again: a knockout form nested in itself runs twice per
          // level, and the nested-paint budget alone would let one input
          // take seconds.
          "0 0 5 5 re f /Im Do /T3 5 Tf BT (ab) Tj ET"}},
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
    return pdf.finish(24);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > max_input) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string pdf = input.starts_with("%PDF") ? input : document(input);
    auto doc = cos::Document::open(base::share(base::ByteVector(pdf.begin(), pdf.end())));
    if (!doc) return 0;
    const auto pages = model::pages(*doc);
    raster::RenderCache cache;
    interpreter::InterpreterSettings settings;
    settings.view_zoom = 0.1;
    raster::PageRasterSettings raster;
    raster.scale_x = raster.scale_y = 0.1f;
    // A translucent background and a reading mode on the second page.
    for (std::size_t i = 0; i < pages.size() && i < max_pages; ++i) {
        const graphics::PageView page(*doc, pages[i]);
        if (i == 1) {
            raster.replacement = raster::ColorReplacement{true, true, {255, 255, 0}, {0, 0, 0}};
            raster.background = {0.2f, 0.4f, 0.6f, 0.5f};
        }
        const auto [w, h] = raster::render_size(page, raster);
        // Pages that declare huge boxes stay within a small raster.
        if (std::size_t(w) * h > 4'000'000) continue;
        std::vector<std::uint8_t> buffer(std::size_t(w) * h * 4);
        raster::render_into(page, cache, settings, raster, buffer);
    }
    return 0;
}
