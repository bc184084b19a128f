// Opening: the header, the completeness check, the catalog check, the
// security seam and the final checks, with their repair notes.
#include <gtest/gtest.h>

#include "cos/document.hpp"
#include "cos/document_fixtures.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::cos {
namespace {

using fixtures::open;

std::string with_trailer(std::string_view trailer, std::string header = "%PDF-1.7\n") {
    testing::PdfFixture pdf(std::move(header));
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.object(20, "(twenty)");
    return pdf.trailer(trailer).build();
}

TEST(Open, HeaderAndVersion) {
    auto doc = open(with_trailer("/Root 1 0 R"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->version(), "1.7");
    EXPECT_EQ(doc->header_offset(), 0u);
    EXPECT_TRUE(doc->repair_notes().empty());
    doc = open(std::string(100, 'j') + with_trailer("/Root 1 0 R"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->header_offset(), 100u);
    EXPECT_EQ(doc->get(1)->as_dict()->name("Type"), "Catalog");
    EXPECT_EQ(open(with_trailer("/Root 1 0 R", "%PDF-1.10\n"))->version(), "1.1");
    const std::string object = "1 0 obj << /Type /Catalog >> endobj\n";
    EXPECT_EQ(open("junk %PDF-\xff"
                   "1\n" +
                   object)
                  ->version(),
              "\xef\xbf\xbd"
              "1");
    EXPECT_EQ(open("%PDF- \t\n" + object)->version(), "");

    const std::string body = with_trailer("/Root 1 0 R");
    EXPECT_EQ(open(std::string(1019, ' ') + body)->header_offset(), 1019u);
    // At 1,020 the marker does not end within the first 1,024 bytes.
    auto late = open(std::string(1020, ' ') + body);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->version(), "1.4");
    EXPECT_EQ(late->repair_notes().front(),
              "the %PDF- header is missing; reading the file as PDF 1.4");

    for (const std::string& bad : {std::string(), std::string("abc"), std::string(5000, 'x')})
        EXPECT_EQ(open(bad).error(), CosError::not_pdf());
    auto headerless = open("1 0 obj << /Type /Catalog >> endobj\n");
    ASSERT_TRUE(headerless);
    EXPECT_EQ(headerless->version(), "1.4");
}

TEST(Open, NextObjectNumberFromSize) {
    struct Case {
        std::string size;
        std::uint32_t next;
        bool exhausted;
    };
    const std::vector<Case> cases = {{"10", 21, false},
                                     {"30", 30, false},
                                     {"-5", 21, false},
                                     {"/Foo", 21, false},
                                     {"4294967295", 4294967295u, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string s = with_trailer("/Root 1 0 R /Size XX");
        // The fixture writes its own /Size first; a second /Size replaces it.
        s.replace(s.find("/Size XX"), 8, "/Size " + c.size);
        auto doc = open(s);
        ASSERT_TRUE(doc) << doc.error().text();
        EXPECT_EQ(doc->next_object_number(), c.next);
        const auto& notes = doc->repair_notes();
        EXPECT_EQ(!notes.empty() &&
                      notes.back() ==
                          "exhausted trailer /Size; new objects use unused object numbers",
                  c.exhausted);
    }
}

TEST(Open, CatalogCheck) {
    // Root a stream: rebuilt. A catalog without Type but with Pages: accepted.
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.stream(3, "/Pages 2 0 R", "data").object(4, "<< /Pages 2 0 R >>");
    auto stream_root = open(testing::PdfFixture(pdf).trailer("/Root 3 0 R").build());
    ASSERT_TRUE(stream_root);
    ASSERT_EQ(stream_root->repair_notes().size(), 3u);
    EXPECT_EQ(
        stream_root->repair_notes()[0],
        "cross-reference data does not lead to a valid catalog; rebuilding from object headers");
    // The trailer's other entries (here /Size) stay with the catalog found.
    EXPECT_EQ(stream_root->repair_notes()[1],
              "the trailer's /Root leads to no catalog; kept its other entries with the catalog "
              "found by the object headers");
    EXPECT_TRUE(stream_root->trailer().contains("Size"));
    EXPECT_EQ(stream_root->root(), (ObjRef{1, 0}));
    auto pages_only = open(testing::PdfFixture(pdf).trailer("/Root 4 0 R").build());
    ASSERT_TRUE(pages_only);
    EXPECT_TRUE(pages_only->repair_notes().empty());
}

TEST(Open, UnreadableChainNotesInOrder) {
    std::string s = with_trailer("/Root 1 0 R");
    s.replace(s.rfind("startxref"), 9, "startxrex");
    auto doc = open(s);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->repair_notes().size(), 2u);
    EXPECT_EQ(doc->repair_notes()[0], fmt::format("cross-reference data unreadable (syntax error "
                                                  "at byte {}: no startxref); rebuilding from "
                                                  "object headers",
                                                  s.size()));
    EXPECT_EQ(doc->repair_notes()[1], "rebuilt cross-reference index from 3 object headers");
    EXPECT_TRUE(doc->index().is_map());
}

TEST(Open, CompletenessCheckAddsLeftOutObjects) {
    // A table "0 5" whose first entry is in use (it was numbered from 1):
    // object 5 has a header but no entry.
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.object(3, "(3)").object(4, "(4)").object(5, "(five)").without_xref();
    std::string s = pdf.build();
    const std::size_t xref = s.size();
    s += "xref\n0 5\n";
    for (std::uint32_t n = 1; n <= 5; ++n) s += fmt::format("{:010} 00000 n \n", pdf.offset_of(n));
    s += fmt::format("trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", xref);
    auto doc = open(s);
    ASSERT_TRUE(doc) << doc.error().text();
    EXPECT_EQ(doc->repair_notes(),
              std::vector<std::string>{
                  "the cross-reference data leaves out 1 objects the file contains; located "
                  "them by their object headers"});
    EXPECT_EQ(*doc->get(5), Object::string("five"));
    EXPECT_EQ(doc->header_offsets().at(5).offset, pdf.offset_of(5));
    EXPECT_TRUE(doc->index().is_map());
}

TEST(Open, EncryptedFilesAreAuthenticated) {
    // No password opens nothing that the empty password does not open.
    auto doc = open(with_trailer("/Root 1 0 R /Encrypt << /Filter /Standard /V 2 /R 3 >>"));
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().kind(), CosError::Kind::PasswordRequired);
    // An /Encrypt that names nothing: read as unencrypted, with a note.
    auto dangling = open(with_trailer("/Root 1 0 R /Encrypt 99 0 R"));
    ASSERT_TRUE(dangling) << dangling.error().text();
    EXPECT_EQ(
        dangling->repair_notes(),
        std::vector<std::string>{
            "the trailer names an /Encrypt dictionary that does not exist; reading the file as "
            "unencrypted"});
    EXPECT_FALSE(dangling->trailer().contains("Encrypt"));
}

TEST(Open, DecodeLimitIsCapped) {
    auto doc = Document::open_as(fixtures::share(with_trailer("/Root 1 0 R")), Credentials::none(),
                                 std::uint64_t{1} << 40);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->decode_limit(), max_decoded_size);
    doc = Document::open_as(fixtures::share(with_trailer("/Root 1 0 R")), Credentials::none(),
                            268435456);
    EXPECT_EQ(doc->decode_limit(), 268435456u);
}

} // namespace
} // namespace quillery::cos
