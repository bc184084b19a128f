// Small documents for the session's tests, built from text or through the
// object store's writer.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "base/bytes.hpp"
#include "cos/document.hpp"
#include "cos/writer_full.hpp"
#include "crypt/create.hpp"
#include "engine/session.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::engine::test {

// A document of `pages` pages with an Info dictionary holding a Title, and
// with `extra_catalog` added to the catalog and `extra` objects from 100 on.
inline std::string pages_pdf(int pages, std::string_view extra_catalog = {},
                             const std::vector<std::string>& extra = {}) {
    testing::PdfFixture pdf;
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += fmt::format("{} 0 R ", 10 + 2 * i);
    pdf.object(1, fmt::format("<< /Type /Catalog /Pages 2 0 R {} >>", extra_catalog));
    pdf.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
    pdf.object(3, "<< /Title (Original title) /Author (Someone) >>");
    for (int i = 0; i < pages; ++i) {
        pdf.object(10 + 2 * i, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] "
                                           "/Contents {} 0 R >>",
                                           11 + 2 * i));
        pdf.stream(11 + 2 * i, "", fmt::format("0 0 1 rg {} 10 50 50 re f", 10 + i));
    }
    for (std::size_t i = 0; i < extra.size(); ++i) pdf.object(100 + std::uint32_t(i), extra[i]);
    pdf.trailer("/Root 1 0 R /Info 3 0 R");
    return pdf.build();
}

inline base::SharedBuffer share(const std::string& s) {
    return base::share(base::to_vector(s));
}

// The document protected with AES-256 passwords and the given permissions.
inline std::string encrypted(const std::string& plain, const std::string& user,
                             const std::string& owner, std::uint32_t permissions) {
    auto doc = cos::Document::open(share(plain));
    crypt::EncryptionRequest request;
    request.seed.fill(7);
    request.user_password = user;
    request.owner_password = owner;
    request.permissions = permissions;
    request.level = crypt::EncryptionLevel::Aes256;
    if (!doc || !doc->set_encryption(request)) return {};
    cos::WriteOptions options;
    options.id_seed = 1;
    auto bytes = cos::write_full_with_flate_level(*doc, options, 6);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

inline std::string text_of(const SharedBuffer& b) {
    return std::string(b->begin(), b->end());
}

// Opens the bytes in the session, failing the test when that fails.
inline DocId open_ok(Session& s, const std::string& bytes, std::optional<std::string> password = {},
                     std::string name = "doc.pdf") {
    auto id = s.open(std::move(name), std::nullopt, share(bytes), std::move(password));
    EXPECT_TRUE(id) << (id ? "" : id.error().text());
    return id ? *id : DocId{};
}

} // namespace quillery::engine::test
