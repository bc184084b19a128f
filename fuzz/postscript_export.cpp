// The PostScript export over the input. The first byte chooses: even, the
// rest is the content of a page whose resources hold a little of everything
// (fonts with a Type 3 glyph, a form with a group, gray, RGB and masked
// images, patterns, a shading, ExtGStates, optional content) and which has
// an annotation; odd, the rest is a whole file. Pages are written as
// PostScript and the first as EPS. A written file must be 7-bit text with
// its header and trailer, balanced saves, inside the output cap; a refusal
// must say something.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cos/document.hpp"
#include "model/page_tree.hpp"
#include "render/postscript.hpp"
#include "render/postscript_device.hpp"

#include "pdf_builder.hpp"

namespace {

using namespace quillery;

const char* const resources =
    "<< /Font << /F1 10 0 R /T3 11 0 R >> /XObject << /Fm 12 0 R /Im 13 0 R /Rgb 14 0 R "
    "/Mk 15 0 R >> /Pattern << /P1 16 0 R >> /Shading << /Sh 17 0 R >> "
    "/ExtGState << /GS0 << /ca 1 /CA 1 /LW 2 /D [[1 2] 0] >> /GS1 << /BM /Multiply >> "
    "/GS2 << /SMask /None /TR /Identity >> >> "
    "/ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <000000FFFFFF>] /CS1 [/Separation /None "
    "/DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 /C0 [1] /C1 [0] >>] >> "
    "/Properties << /L1 18 0 R >> >>";

std::string document(const std::string& content) {
    std::vector<std::pair<int, std::string>> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [18 0 R] /D << /OFF [18 0 R] "
            ">> >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Rotate 90 "
                        "/Contents 4 0 R /Annots [19 0 R] /Resources ") +
                resources + " >>"},
        {10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {11, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] "
             "/CharProcs << /a 20 0 R /b 21 0 R >> /Encoding << /Differences [97 /a /b] >> "
             "/FirstChar 97 /LastChar 98 /Widths [10 10] >>"},
        {18, "<< /Type /OCG /Name (L) >>"},
        {19, "<< /Type /Annot /Subtype /Square /Rect [10 10 60 40] /AP << /N 12 0 R >> >>"},
    };
    std::vector<std::pair<int, std::pair<std::string, std::string>>> streams = {
        {4, {"", content}},
        {12,
         {"/Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /K true >>",
          "0 0 1 rg 0 0 5 5 re f /F1 5 Tf BT (ab) Tj ET"}},
        {13,
         {"/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
          "\x10\x80\xC0\xFF"}},
        {14,
         {"/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask "
          "22 0 R",
          std::string("\xFF\x00\x00\x00\xFF\x00", 6)}},
        {15, {"/Subtype /Image /Width 8 /Height 1 /ImageMask true", "\x5A"}},
        {16,
         {"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4",
          "0 0 2 2 re f"}},
        {17,
         {"/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 "
          "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>",
          ""}},
        {20, {"", "10 0 0 0 10 10 d1 0 0 5 5 re f"}},
        {21, {"", "10 0 d0 1 0 0 rg 0 0 4 4 re f /Im Do"}},
        {22,
         {"/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
          "\xFF\xFF"}},
    };
    fuzzing::PdfBuilder pdf;
    for (const auto& [num, body] : objects) pdf.object(num, body);
    for (const auto& [num, s] : streams) pdf.stream(num, s.first, s.second);
    return pdf.finish(23);
}

std::size_t count_lines(const base::ByteVector& text, std::string_view line) {
    std::size_t n = 0, at = 0;
    const std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
    while (at < all.size()) {
        std::size_t end = all.find('\n', at);
        if (end == std::string_view::npos) end = all.size();
        if (all.substr(at, end - at) == line) ++n;
        at = end + 1;
    }
    return n;
}

void check(const std::expected<base::ByteVector, render::PostScriptError>& result, bool eps) {
    if (!result) {
        if (result.error().text().empty()) __builtin_trap();
        return;
    }
    const base::ByteVector& out = *result;
    if (out.size() > render::ps_output_cap) __builtin_trap();
    for (const std::uint8_t c : out)
        if (c >= 0x80) __builtin_trap();
    const std::string_view text(reinterpret_cast<const char*>(out.data()), out.size());
    if (!text.starts_with(eps ? "%!PS-Adobe-3.0 EPSF-3.0\n" : "%!PS-Adobe-3.0\n")) __builtin_trap();
    if (!text.ends_with("\n%%Trailer\n%%EOF\n")) __builtin_trap();
    if (count_lines(out, "gsave") != count_lines(out, "grestore")) __builtin_trap();
    if (count_lines(out, "save") != count_lines(out, "restore")) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string pdf = (data[0] & 1) ? rest : document(rest);
    const base::SharedBuffer bytes = base::share(base::ByteVector(pdf.begin(), pdf.end()));
    const interpreter::InterpreterSettings settings;
    // Every page (at most a few) then the first again.
    std::vector<std::uint64_t> pages{0};
    if (data[0] & 1) {
        if (auto doc = cos::Document::open(bytes)) {
            const std::size_t count = std::min<std::size_t>(model::pages(*doc).size(), 4);
            for (std::size_t i = 1; i < count; ++i) pages.push_back(i);
        }
    }
    pages.push_back(0);
    check(render::export_postscript(bytes, std::nullopt, settings, pages, false, {}), false);
    const std::vector<std::uint64_t> first{0};
    check(render::export_postscript(bytes, std::nullopt, settings, first, true, {}), true);
    return 0;
}
