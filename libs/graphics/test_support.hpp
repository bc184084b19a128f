// Test helpers of the graphics component: documents made of a few objects
// written as text, and direct objects parsed from text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/bytes.hpp"
#include "cos/document.hpp"
#include "cos/parser.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::graphics::test {

// Objects numbered by the test; a catalog and an empty page tree are added
// under numbers no test uses.
class Objects {
public:
    Objects() {
        pdf_.object(9000, "<< /Type /Catalog /Pages 9001 0 R >>")
            .object(9001, "<< /Type /Pages /Kids [] /Count 0 >>")
            .trailer("/Root 9000 0 R");
    }
    Objects& object(std::uint32_t num, std::string_view body) {
        pdf_.object(num, body);
        return *this;
    }
    Objects& stream(std::uint32_t num, std::string_view entries, std::string_view data) {
        pdf_.stream(num, entries, data);
        return *this;
    }
    cos::Document open() const {
        const std::string bytes = pdf_.build();
        auto doc = cos::Document::open(base::share(base::to_vector(bytes)));
        EXPECT_TRUE(doc) << doc.error().text();
        return doc ? std::move(*doc) : cos::Document::new_empty();
    }

private:
    testing::PdfFixture pdf_;
};

// A direct object from its text.
inline cos::Object parse(std::string_view text) {
    cos::Lexer lexer(base::as_span(text));
    auto object = lexer.object();
    EXPECT_TRUE(object) << text;
    return object ? std::move(*object) : cos::Object();
}

} // namespace quillery::graphics::test
