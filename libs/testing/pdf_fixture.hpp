// Small, hand-readable PDF files built from text in a test, with the
// cross-reference offsets computed here instead of written by hand.
//
//   PdfFixture pdf;
//   pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
//      .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
//      .trailer("/Root 1 0 R");
//   std::string bytes = pdf.build();
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quillery::testing {

class PdfFixture {
public:
    explicit PdfFixture(std::string header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");

    // Appends "num gen obj\n" body "\nendobj\n".
    PdfFixture& object(std::uint32_t num, std::string_view body, std::uint16_t generation = 0);
    // Appends a stream object; /Length is filled in from the data.
    PdfFixture& stream(std::uint32_t num, std::string_view dict_entries, std::string_view data);
    // Appends bytes as they are (junk, comments, damage).
    PdfFixture& raw(std::string_view bytes);
    // Extra trailer entries (without << >>); /Size is always written.
    PdfFixture& trailer(std::string_view entries);
    // Leaves out the cross-reference table, trailer and startxref.
    PdfFixture& without_xref();

    // The file bytes: header, parts in order, then a classic cross-reference
    // table of every object added, the trailer and startxref.
    std::string build() const;
    // Byte offset of an object's header in what build() returns.
    std::size_t offset_of(std::uint32_t num) const;

private:
    struct Piece {
        std::string bytes;
        std::uint32_t num = 0; // 0 for raw bytes
        std::uint16_t generation = 0;
    };
    std::string header_;
    std::vector<Piece> pieces_;
    std::string trailer_;
    bool xref_ = true;
};

// A valid document with `pages` empty US Letter pages.
std::string minimal_pdf(int pages = 1);

} // namespace quillery::testing
