// Tests only: a small document around one font dictionary (object 100).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "cos/document.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::fonts::test {

class FontDoc {
public:
    FontDoc& object(std::uint32_t num, std::string body) {
        pdf_.object(num, body);
        return *this;
    }
    FontDoc& stream(std::uint32_t num, std::string entries, std::string data) {
        pdf_.stream(num, entries, data);
        return *this;
    }
    // Adds the font as object 100 and opens the document.
    const cos::Document& open(std::string font) {
        pdf_.object(100, font);
        pdf_.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
            .trailer("/Root 1 0 R");
        const std::string bytes = pdf_.build();
        auto doc = cos::Document::open(base::share(base::to_vector(bytes)));
        EXPECT_TRUE(doc.has_value());
        doc_.emplace(std::move(*doc));
        return *doc_;
    }
    const cos::Document& doc() const { return *doc_; }
    cos::Dict font() const { return doc_->dict(cos::Object(cos::ObjRef{100, 0})).value(); }

private:
    testing::PdfFixture pdf_;
    std::optional<cos::Document> doc_;
};

} // namespace quillery::fonts::test
