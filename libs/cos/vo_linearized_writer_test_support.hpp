// Test support of the linearized writer: writing a fixture, and reading a
// written file back (the checker's summary, the decoded hint tables, the
// parameter values and the objects).
#pragma once

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "cos/document.hpp"
#include "cos/document_fixtures.hpp"
#include "cos/vo_linearization_check.hpp"
#include "cos/vo_linearization_check_records.hpp"
#include "cos/vo_linearized_writer.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::cos::linearized_test {

inline WriteOptions seeded() {
    WriteOptions options;
    options.id_seed = 7;
    return options;
}

inline CosResult<ByteVector> linearize(std::string_view pdf,
                                       const WriteOptions& options = seeded()) {
    auto doc = fixtures::open(pdf);
    if (!doc) return std::unexpected(doc.error());
    return write_linearized(*doc, options);
}

inline std::string text_of(const ByteVector& v) {
    return std::string(v.begin(), v.end());
}

// The unsigned integer written after `key` at or after `from`.
inline std::uint64_t value_after(const std::string& text, std::string_view key,
                                 std::size_t from = 0) {
    const std::size_t at = text.find(key, from);
    if (at == std::string::npos) return 0;
    return std::stoull(text.substr(at + key.size()));
}

struct Inspected {
    LinearizationSummary summary;
    std::string text;
    std::vector<std::uint64_t> h; // /H
    std::uint64_t hint_number = 0;
    std::uint64_t size = 0; // first-page trailer /Size
    linearization::PageHints pages;
    linearization::GroupHints groups;
    std::optional<Document> doc; // the file opened again

    // The object's body as the reopened store reads it.
    SharedObject object(std::uint32_t num) const { return doc->get(num); }
};

// Reads a written file back; the checker must accept it.
inline Inspected inspect(const ByteVector& bytes) {
    Inspected in;
    in.text = text_of(bytes);
    auto summary = check_linearization(bytes);
    EXPECT_TRUE(summary) << summary.error().text();
    if (!summary) return in;
    in.summary = *summary;
    const std::size_t h_at = in.text.find("/H [") + 4;
    const std::size_t h_end = in.text.find(']', h_at);
    std::size_t pos = h_at;
    while (pos < h_end) {
        in.h.push_back(std::stoull(in.text.substr(pos)));
        pos = in.text.find_first_of(" ]", pos) + 1;
    }
    const std::size_t first_trailer = in.text.find("trailer");
    in.size = value_after(in.text, "/Size ", first_trailer);
    in.hint_number = std::stoull(in.text.substr(in.h[0]));
    const std::uint64_t s = value_after(in.text, "/S ", in.h[0]);
    std::string hint_data;
    for (std::size_t k = 0; k + 1 < in.h.size(); k += 2) {
        const std::uint64_t length = value_after(in.text, "/Length ", in.h[k]);
        const std::size_t data = in.text.find("stream\n", in.h[k]) + 7;
        hint_data += in.text.substr(data, length);
    }
    const ByteVector hints(hint_data.begin(), hint_data.end());
    auto pages = linearization::page_hints(ByteSpan(hints).first(s), in.summary.pages);
    auto groups = linearization::group_hints(ByteSpan(hints).subspan(s));
    EXPECT_TRUE(pages && groups);
    if (pages) in.pages = *pages;
    if (groups) in.groups = *groups;
    auto doc = fixtures::open(in.text);
    EXPECT_TRUE(doc) << doc.error().text();
    if (doc) in.doc.emplace(std::move(*doc));
    return in;
}

// A fixture of a catalog (1), one /Pages node (2) and pages from 3 on, each
// page given its extra dictionary entries; more objects follow.
struct Book {
    std::string header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::string catalog_extra;
    std::string pages_extra = "/MediaBox [0 0 200 200]";
    std::vector<std::string> pages;                             // entries of each page
    std::vector<std::pair<std::uint32_t, std::string>> objects; // number, body
    std::string trailer_extra;

    std::uint32_t page_number(std::size_t i) const { return static_cast<std::uint32_t>(3 + i); }
    std::string build() const {
        testing::PdfFixture pdf(header);
        pdf.object(1, fmt::format("<< /Type /Catalog /Pages 2 0 R {} >>", catalog_extra));
        std::string kids;
        for (std::size_t i = 0; i < pages.size(); ++i)
            kids += fmt::format("{} 0 R ", page_number(i));
        pdf.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} {} >>", kids, pages.size(),
                                  pages_extra));
        for (std::size_t i = 0; i < pages.size(); ++i)
            pdf.object(page_number(i), fmt::format("<< /Type /Page /Parent 2 0 R {} >>", pages[i]));
        for (const auto& [num, body] : objects) pdf.object(num, body);
        pdf.trailer("/Root 1 0 R " + trailer_extra);
        return pdf.build();
    }
};

// A stream object body with the given data.
inline std::string stream(std::string_view data, std::string_view entries = "") {
    return fmt::format("<< /Length {} {} >>\nstream\n{}\nendstream", data.size(), entries, data);
}

} // namespace quillery::cos::linearized_test
