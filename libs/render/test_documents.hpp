// Small PDFs for the render tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::render::test {

// A document of `count` pages, each with `page_entries` in its dictionary
// (a MediaBox of 0 0 612 792 when the entries name none) and `content`.
inline base::SharedBuffer document(std::size_t count, std::string_view page_entries = "",
                                   std::string_view content = "") {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < count; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
    pdf.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
    const std::string box = std::string(page_entries).find("/MediaBox") == std::string::npos
                                ? " /MediaBox [0 0 612 792]"
                                : "";
    for (std::size_t i = 0; i < count; ++i) {
        const auto page = static_cast<std::uint32_t>(3 + 2 * i);
        pdf.object(page, "<< /Type /Page /Parent 2 0 R" + box + " " + std::string(page_entries) +
                             " /Contents " + std::to_string(page + 1) + " 0 R >>");
        pdf.stream(page + 1, "", content);
    }
    pdf.trailer("/Root 1 0 R");
    const std::string bytes = pdf.build();
    return base::share(base::ByteVector(bytes.begin(), bytes.end()));
}

} // namespace quillery::render::test
