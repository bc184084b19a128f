// Page text extraction over hostile content: an input that is a PDF file has
// its first pages' text extracted; any other input is a page's content in a
// document whose resources hold the fonts text extraction meets (a standard
// font, a Type 3 font with a ToUnicode map of Arabic and Hebrew letters and a
// mark, a Type 3 font without Unicode), a form drawing text, and annotations
// whose appearances draw text (a keep-orientation stamp, a widget).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cos/document.hpp"
#include "model/page_tree.hpp"
#include "text/extract.hpp"
#include "text/quality.hpp"

#include "pdf_builder.hpp"

namespace {

using namespace quillery;

constexpr std::size_t max_input = 1 << 17;
constexpr std::size_t max_pages = 2;

const char* const resources =
    "<< /Font << /F1 10 0 R /F2 11 0 R /F3 13 0 R >> /XObject << /Fm 12 0 R >> >>";

std::string document(const std::string& content) {
    fuzzing::PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 "
                              "/Annots [21 0 R 22 0 R] /Contents 4 0 R /Resources ") +
                      resources + " >>");
    pdf.stream(4, "", content);
    pdf.object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const std::string type3 =
        "/Type /Font /Subtype /Type3 /FontBBox [0 0 600 700] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 14 0 R >> /Encoding << /Differences [1 /a /a /a /a /a /a] >> "
        "/FirstChar 1 /LastChar 6 /Widths [600 600 0 250 600 600] ";
    pdf.object(11, "<< " + type3 + "/ToUnicode 15 0 R >>");
    pdf.stream(12, "/Subtype /Form /BBox [0 0 100 20] /Resources " + std::string(resources),
               "BT /F1 8 Tf 2 5 Td (form text) Tj /F2 8 Tf <0102> Tj ET");
    pdf.object(13, "<< " + type3 + ">>");
    pdf.stream(14, "", "600 0 0 0 600 700 d1 0 0 600 700 re f");
    pdf.stream(15, "",
               "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
               "1 begincodespacerange <00> <FF> endcodespacerange\n"
               "6 beginbfchar <01> <0627> <02> <0628> <03> <064E> <04> <05D0> <05> <FEFB> "
               "<06> <0028> endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n");
    pdf.object(21, "<< /Type /Annot /Subtype /Stamp /F 24 /Rect [10 10 110 30] /AP << /N 12 0 R >> >>");
    pdf.object(22, "<< /Type /Annot /Subtype /Widget /F 8 /Rect [60 60 160 80] /AS /On /AP << /N << "
                   "/On 12 0 R >> >> >>");
    return pdf.finish(23);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > max_input) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string pdf = input.starts_with("%PDF") ? input : document(input);
    auto doc = cos::Document::open(base::share(base::ByteVector(pdf.begin(), pdf.end())));
    if (!doc) return 0;
    const auto pages = model::pages(*doc);
    const text::interp::InterpreterSettings settings;
    text::TextExclusions exclusions;
    exclusions.exclude_tables = size % 2 == 1;
    exclusions.excluded_mcids = {1};
    for (std::size_t i = 0; i < pages.size() && i < max_pages; ++i) {
        auto page = text::extract_page_filtered(*doc, pages, i, settings, exclusions);
        if (!page) continue;
        // The page text's own invariants.
        if (page->lines.size() != page->glyphs.size() ||
            page->space_before.size() != page->glyphs.size())
            __builtin_trap();
        for (std::size_t k = 1; k < page->lines.size(); ++k)
            if (page->lines[k] < page->lines[k - 1]) __builtin_trap();
        (void)text::quality(*page);
        (void)page->text();
    }
    return 0;
}
