// One-page documents for the text extraction tests: the standard font
// Helvetica as /F1, and Type 3 fonts whose glyphs are plain boxes: /F2 maps
// its codes to Arabic and Hebrew letters through a ToUnicode CMap, /F3 has no
// Unicode at all.
#pragma once

#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "cos/document.hpp"
#include "model/page_tree.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::text::test {

// Codes of /F2: 1 alef, 2 beh, 3 teh, 4 theh (Arabic), 5 alef, 6 bet,
// 7 gimel (Hebrew), 8 fatha (a mark of no width).
inline constexpr std::string_view kToUnicode =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "1 begincodespacerange <00> <FF> endcodespacerange\n"
    "8 beginbfchar <01> <0627> <02> <0628> <03> <062A> <04> <062B> <05> <05D0> <06> <05D1> "
    "<07> <05D2> <08> <064E> endbfchar\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end\n";

struct Doc {
    cos::Document doc;
    std::vector<model::Page> pages;
};

inline Doc page_document(std::string_view content, std::string_view page_entries = "",
                         std::string_view extra_objects_marker = "") {
    (void)extra_objects_marker;
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    const std::string box = std::string(page_entries).find("/MediaBox") == std::string::npos
                                ? " /MediaBox [0 0 400 300]"
                                : "";
    pdf.object(3, "<< /Type /Page /Parent 2 0 R" + box + " " + std::string(page_entries) +
                      " /Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 9 0 R >> >> /Contents 4 0 R >>");
    pdf.stream(4, "", content);
    pdf.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const std::string type3_common =
        "/Subtype /Type3 /FontBBox [0 0 600 700] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /box 8 0 R /mark 10 0 R >> /FirstChar 1 /LastChar 8 ";
    pdf.object(6, "<< /Type /Font " + type3_common +
                      "/Widths [600 600 600 600 600 600 600 0] "
                      "/Encoding << /Type /Encoding /Differences [1 /box /box /box /box /box /box /box /mark] >> "
                      "/ToUnicode 7 0 R >>");
    pdf.stream(7, "", kToUnicode);
    pdf.stream(8, "", "600 0 0 0 600 700 d1 0 0 600 700 re f");
    pdf.object(9, "<< /Type /Font " + type3_common +
                      "/Widths [600 600 600 600 600 600 600 600] "
                      "/Encoding << /Type /Encoding /Differences [1 /box /box /box /box /box /box /box /box] >> >>");
    pdf.stream(10, "", "0 0 d0");
    pdf.trailer("/Root 1 0 R");
    const std::string bytes = pdf.build();
    auto doc = cos::Document::open(base::share(base::ByteVector(bytes.begin(), bytes.end())));
    Doc out{std::move(*doc), {}};
    out.pages = model::pages(out.doc);
    return out;
}

} // namespace quillery::text::test
