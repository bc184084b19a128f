#include "testing/pdf_fixture.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace quillery::testing {

PdfFixture::PdfFixture(std::string header)
    : header_(std::move(header)) {}

PdfFixture& PdfFixture::object(std::uint32_t num, std::string_view body, std::uint16_t generation) {
    pieces_.push_back(
        {fmt::format("{} {} obj\n{}\nendobj\n", num, generation, body), num, generation});
    return *this;
}

PdfFixture& PdfFixture::stream(std::uint32_t num, std::string_view dict_entries,
                               std::string_view data) {
    std::string body = fmt::format("<< {} /Length {} >>\nstream\n", dict_entries, data.size());
    body.append(data);
    body.append("\nendstream");
    return object(num, body);
}

PdfFixture& PdfFixture::raw(std::string_view bytes) {
    pieces_.push_back({std::string(bytes), 0, 0});
    return *this;
}

PdfFixture& PdfFixture::trailer(std::string_view entries) {
    trailer_ = std::string(entries);
    return *this;
}

PdfFixture& PdfFixture::without_xref() {
    xref_ = false;
    return *this;
}

std::size_t PdfFixture::offset_of(std::uint32_t num) const {
    std::size_t offset = header_.size();
    for (const Piece& p : pieces_) {
        if (p.num == num && num != 0) return offset;
        offset += p.bytes.size();
    }
    throw std::out_of_range(fmt::format("object {} is not in the fixture", num));
}

std::string PdfFixture::build() const {
    std::string out = header_;
    std::map<std::uint32_t, std::pair<std::size_t, std::uint16_t>> offsets;
    for (const Piece& p : pieces_) {
        if (p.num != 0) offsets[p.num] = {out.size(), p.generation};
        out += p.bytes;
    }
    if (!xref_) return out;
    const std::uint32_t size = offsets.empty() ? 1 : offsets.rbegin()->first + 1;
    const std::size_t xref_at = out.size();
    out += fmt::format("xref\n0 {}\n", size);
    out += "0000000000 65535 f \n";
    for (std::uint32_t n = 1; n < size; ++n) {
        auto it = offsets.find(n);
        if (it == offsets.end()) {
            out += "0000000000 00000 f \n";
        } else {
            out += fmt::format("{:010} {:05} n \n", it->second.first, it->second.second);
        }
    }
    out +=
        fmt::format("trailer\n<< /Size {} {} >>\nstartxref\n{}\n%%EOF\n", size, trailer_, xref_at);
    return out;
}

std::string minimal_pdf(int pages) {
    PdfFixture pdf;
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += fmt::format("{} 0 R ", 3 + i);
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
    for (int i = 0; i < pages; ++i) {
        pdf.object(3 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    }
    pdf.trailer("/Root 1 0 R");
    return pdf.build();
}

} // namespace quillery::testing
