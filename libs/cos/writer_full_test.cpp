#include "cos/writer_full.hpp"

#include <gtest/gtest.h>

#include <string>

#include "cos/parser.hpp"
#include "cos/security.hpp"
#include "cos/writer.hpp"
#include "cos/writer_test_support.hpp"
#include "crypt/create.hpp"

namespace quillery::cos {
namespace {

using namespace writer_test;

WriteOptions fixed(bool object_streams = true) {
    WriteOptions o;
    o.object_streams = object_streams;
    o.id_seed = 7;
    return o;
}

std::string write(const Document& doc, const WriteOptions& options) {
    auto out = write_full_with_flate_level(doc, options, default_flate_level);
    EXPECT_TRUE(out) << out.error().text();
    return out ? to_string(*out) : std::string{};
}

Document open_ok(std::string_view bytes) {
    auto doc = fixtures::open(bytes);
    EXPECT_TRUE(doc) << doc.error().text();
    EXPECT_TRUE(doc->repair_notes().empty());
    return std::move(*doc);
}

std::string three_objects() {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>")
        .trailer("/Root 1 0 R /ID [<01> <02>]");
    return pdf.build();
}

TEST(FullRewrite, ThreeObjectsAsATable) {
    const Document doc = open_ok(three_objects());
    const std::string out = write(doc, fixed(false));
    EXPECT_TRUE(
        out.starts_with("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<</Type /Catalog/Pages 2 0 R>>"))
        << out;
    const std::size_t xref = out.find("xref\n0 4\n0000000000 65535 f \n");
    ASSERT_NE(xref, std::string::npos) << out;
    EXPECT_EQ(fixtures::startxref_of(out), xref);
    EXPECT_NE(out.find("trailer\n<</Root 1 0 R/ID [<01> <02>]/Size 4>>\nstartxref\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(out.ends_with("%%EOF\n"));
    const Document again = open_ok(out);
    EXPECT_EQ(page_count(again), 1u);
}

TEST(FullRewrite, ThreeObjectsInOneObjectStream) {
    const Document doc = open_ok(three_objects());
    const std::string out = write(doc, fixed(true));
    // Stream 4 holds the three objects, the cross-reference stream is 5.
    EXPECT_NE(out.find("4 0 obj\n<</Type /ObjStm/N 3/First "), std::string::npos) << out;
    const std::size_t xref = out.find("5 0 obj\n<</Root 1 0 R/ID [<01> <02>]/Type /XRef/Size 6/W ");
    ASSERT_NE(xref, std::string::npos) << out;
    EXPECT_EQ(fixtures::startxref_of(out), xref);
    const Document again = open_ok(out);
    EXPECT_EQ(page_count(again), 1u);
    EXPECT_EQ(again.object_numbers(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
}

TEST(FullRewrite, ReachableObjectsRenumberedInReachingOrder) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /Self 1 0 R /A 4 0 R /B 5 1 R /C 5 0 R "
                  "/Missing 99 0 R /Nothing 8 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .object(4, "<< /Peer 6 0 R >>")
        .object(5, "(five)")
        .object(6, "<< /Peer 4 0 R >>")
        .object(7, "(unreachable)")
        .object(8, "null")
        .trailer("/Root 1 0 R /ID [<01> <01>]");
    const Document doc = open_ok(pdf.build());
    const std::string out = write(doc, fixed(false));
    const Document again = open_ok(out);
    // 1 catalog, 2 pages, 3 (was 4), 4 (5 1 R), 5 (5 0 R), 6 (was 6).
    EXPECT_EQ(again.object_numbers(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(serialized(*again.get(1)),
              "<</Type /Catalog/Pages 2 0 R/Self 1 0 R/A 3 0 R/B 4 0 R/C 5 0 R/Missing null"
              "/Nothing null>>");
    EXPECT_EQ(serialized(*again.get(3)), "<</Peer 6 0 R>>");
    EXPECT_EQ(serialized(*again.get(6)), "<</Peer 3 0 R>>");
    EXPECT_EQ(serialized(*again.get(4)), "(five)");
    EXPECT_EQ(serialized(*again.get(5)), "(five)");
    EXPECT_EQ(out.find("unreachable"), std::string::npos);
}

TEST(FullRewrite, HeaderVersion) {
    struct Case {
        const char* version;
        bool object_streams;
        const char* header;
    };
    for (const Case& c :
         {Case{"1.4", true, "%PDF-1.5\n"}, Case{"1.7", true, "%PDF-1.7\n"},
          Case{"1.4", false, "%PDF-1.4\n"}, Case{"1.10", true, "%PDF-1.5\n"},
          Case{"2.0", true, "%PDF-2.0\n"}, Case{"1\r4", false, "%PDF-1.7\n"},
          Case{"", false, "%PDF-1.7\n"}, Case{"\xC3\xA9\xC3\xA9\xC3\xA9x", false, "%PDF-1.7\n"},
          Case{"1.7x", false, "%PDF-1.7\n"}}) {
        Document doc = open_ok(three_objects());
        doc.set_version(c.version);
        EXPECT_TRUE(write(doc, fixed(c.object_streams)).starts_with(c.header))
            << c.version << " " << c.object_streams;
    }
}

TEST(FullRewrite, TrailerKeysRebuiltOrCarried) {
    Document doc = open_ok(three_objects());
    const ObjRef extra = doc.add(Object::string("private"));
    doc.trailer_mut().set("QLPrivate", Object(Array{Object(extra)}));
    doc.trailer_mut().set("Prev", Object(1234));
    doc.trailer_mut().set("XRefStm", Object(99));
    doc.trailer_mut().set("Size", Object(1000));
    const std::string out = write(doc, fixed(false));
    // The trailer's references are queued right after the catalog's.
    EXPECT_NE(out.find("trailer\n<</Root 1 0 R/ID [<01> <02>]/QLPrivate [2 0 R]/Size 5>>"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("2 0 obj\n(private)\nendobj"), std::string::npos);
}

TEST(FullRewrite, RootToAMissingObjectLeavesNoRoot) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .trailer("/Root 1 0 R /Info 3 0 R /ID [<01> <01>]");
    const Document doc = open_ok(pdf.build());
    Document broken = doc;
    broken.trailer_mut().set("Root", Object(ObjRef{40, 0}));
    const std::string out = write(broken, fixed(false));
    EXPECT_NE(out.find("trailer\n<</ID [<01> <01>]/Size 1>>"), std::string::npos) << out;
}

std::string id_of(const std::string& file) {
    auto doc = fixtures::open(file);
    EXPECT_TRUE(doc);
    const Object* id = doc->trailer().get("ID");
    if (!id || !id->as_array() || id->as_array()->size() != 2) return {};
    const Array& a = *id->as_array();
    EXPECT_EQ(a[0], a[1]);
    EXPECT_TRUE(a[0].as_string() && a[0].as_string()->hex);
    return a[0].as_string() ? a[0].as_string()->content : std::string{};
}

TEST(FullRewrite, IdentifierKeptOrMade) {
    struct Case {
        const char* id;
        bool kept;
    };
    for (const Case& c : {Case{"[<01> <02>]", true}, Case{"[1 2]", true}, Case{"[<01>]", false},
                          Case{"[<01> <02> <03>]", false}, Case{"(x)", false}, Case{"", false}}) {
        testing::PdfFixture pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
            .trailer(std::string("/Root 1 0 R") + (*c.id ? std::string(" /ID ") + c.id : ""));
        const Document doc = open_ok(pdf.build());
        const std::string out = write(doc, fixed(false));
        if (c.kept) {
            EXPECT_NE(out.find(std::string("/ID ") + c.id), std::string::npos) << c.id;
        } else {
            EXPECT_EQ(id_of(out).size(), 16u) << c.id;
        }
    }
}

// Two different documents made from scratch with the same seed used to get
// the same identifier; at RC4 levels that gives them one key stream for one
// password. Fresh entropy and the document's content now go into it.
TEST(FullRewrite, NewIdentifiersDifferBetweenDocumentsAndSaves) {
    const Document a = Document::new_empty();
    Document b = Document::new_empty();
    b.add(Object::string("something else"));
    b.trailer_mut().set("QLExtra", Object(ObjRef{3, 0}));

    WriteOptions fresh;
    fresh.object_streams = false;
    const std::string a1 = id_of(write(a, fresh));
    const std::string a2 = id_of(write(a, fresh));
    EXPECT_EQ(a1.size(), 16u);
    EXPECT_NE(a1, a2);

    // The deterministic mode: equal inputs, equal bytes; other content,
    // another identifier.
    EXPECT_EQ(write(a, fixed(false)), write(a, fixed(false)));
    EXPECT_NE(id_of(write(a, fixed(false))), id_of(write(b, fixed(false))));
    WriteOptions other_seed = fixed(false);
    other_seed.id_seed = 8;
    EXPECT_NE(id_of(write(a, fixed(false))), id_of(write(a, other_seed)));
}

TEST(FullRewrite, ModDateStampedOnACopy) {
    const Document doc = open_ok(three_objects());
    WriteOptions options = fixed(false);
    options.mod_date = pdf_date(0);
    const std::string out = write(doc, options);
    EXPECT_FALSE(doc.trailer().contains("Info"));
    EXPECT_TRUE(doc.edits().empty());
    const Document again = open_ok(out);
    const auto info = again.trailer().reference("Info");
    ASSERT_TRUE(info);
    EXPECT_EQ(serialized(*again.get(info->num)), "<</ModDate (D:19700101000000Z)>>");

    // An existing Info dictionary gets the date among its entries.
    Document with_info = again;
    stamp_mod_date(with_info, WriteOptions{pdf_date(1700000000), {}, true, false});
    EXPECT_EQ(serialized(*with_info.get(info->num)), "<</ModDate (D:20231114221320Z)>>");
    EXPECT_EQ(with_info.edits().size(), 1u);
}

TEST(FullRewrite, ReadOnlyDocumentIsRefused) {
    auto doc = Document::open_as(fixtures::share(three_objects()), Credentials::none(), 1 << 20);
    ASSERT_TRUE(doc);
    const auto out = write_full_with_flate_level(*doc, fixed(), 6);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().text(),
              "this document was opened read-only with a decode limit and cannot be saved");
}

// A direct /Encrypt dictionary used to be copied with its references, which
// then pointed at objects that were never written.
TEST(FullRewrite, DirectEncryptDictionaryKeepsWhatItRefersTo) {
    Document doc = open_ok(three_objects());
    const ObjRef recipients = doc.add(Object(Array{Object::string("envelope", true)}));
    doc.trailer_mut().set("Encrypt", Object(Dict{{"Filter", Object::name("QLTest")},
                                                 {"Recipients", Object(recipients)}}));
    const std::string out = write(doc, fixed(true));
    // Our reader refuses encrypted files for now: read the objects directly.
    const std::size_t at = out.find("/Encrypt <</Filter /QLTest/Recipients ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::uint32_t num = static_cast<std::uint32_t>(std::stoul(
        out.substr(at + std::string_view("/Encrypt <</Filter /QLTest/Recipients ").size())));
    const std::size_t obj = out.find(fmt::format("\n{} 0 obj\n", num));
    ASSERT_NE(obj, std::string::npos) << out;
    EXPECT_EQ(out.substr(obj + 1, fmt::format("{} 0 obj\n[<656E76656C6F7065>]", num).size()),
              fmt::format("{} 0 obj\n[<656E76656C6F7065>]", num));
}

struct Protected {
    crypt::EncryptionLevel level;
    const char* what;
};

std::string protected_source() {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /Lang (en-GB) >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 6 0 "
                   "R >> >> >>")
        .stream(4, "", "0 0 1 rg 10 10 80 80 re f BT /F1 24 Tf 20 120 Td (Secret text) Tj ET")
        .object(5, "<< /Title (A title) >>")
        .object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        .trailer("/Root 1 0 R /Info 5 0 R /ID [<00112233445566778899AABBCCDDEEFF> "
                 "<00112233445566778899AABBCCDDEEFF>]");
    return pdf.build();
}

// Sets new password encryption on a document the way the store does: the
// Encrypt dictionary as a new object, and the handler for writing.
WriteSecurity protect(Document& doc, crypt::EncryptionLevel level, ObjRef* encrypt_ref = nullptr) {
    crypt::EncryptionRequest request;
    request.seed.fill(3);
    request.level = level;
    request.user_password = "user";
    request.owner_password = "owner";
    request.permissions = 0xF3C;
    const auto handler = std::make_shared<const crypt::SecurityHandler>(crypt::create(
        request, base::as_span(std::string_view("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB"
                                                "\xCC\xDD\xEE\xFF",
                                                16))));
    const ObjRef ref = doc.add(encrypt_dict_for(*handler));
    doc.trailer_mut().set("Encrypt", Object(ref));
    if (encrypt_ref) *encrypt_ref = ref;
    return WriteSecurity{handler, ref.num, security::encrypt_new, true};
}

TEST(FullRewrite, EncryptedUnderNewPasswordsOpensInOtherReaders) {
    const testing::TempDir dir;
    const std::string source = protected_source();
    testing::write_file(dir / "plain.pdf", source);
    const std::vector<std::string> pixels = render(dir / "plain.pdf");
    ASSERT_EQ(pixels.size(), 1u);
    for (const Protected& p : {Protected{crypt::EncryptionLevel::Rc4_40, "rc4-40"},
                               Protected{crypt::EncryptionLevel::Rc4_128, "rc4-128"},
                               Protected{crypt::EncryptionLevel::Aes128, "aes-128"},
                               Protected{crypt::EncryptionLevel::Aes256, "aes-256"}}) {
        for (bool object_streams : {true, false}) {
            SCOPED_TRACE(fmt::format("{} object_streams={}", p.what, object_streams));
            Document doc = open_ok(source);
            const WriteSecurity security = protect(doc, p.level);
            auto out = detail::write_full(doc, fixed(object_streams), 6, security);
            ASSERT_TRUE(out) << out.error().text();
            const std::string bytes = to_string(*out);
            EXPECT_EQ(bytes.find("Secret text"), std::string::npos);
            EXPECT_EQ(bytes.find("A title"), std::string::npos);
            EXPECT_EQ(bytes.find("en-GB"), std::string::npos);
            // The catalog is written directly, never in an object stream.
            EXPECT_NE(bytes.find("1 0 obj\n<</Type /Catalog"), std::string::npos);
            // The identifier the key was made with stays.
            EXPECT_NE(bytes.find("/ID [<00112233445566778899AABBCCDDEEFF> "
                                 "<00112233445566778899AABBCCDDEEFF>]"),
                      std::string::npos);
            const fs::path file = dir / fmt::format("{}_{}.pdf", p.what, object_streams);
            testing::write_file(file, bytes);
            for (const char* password : {"user", "owner"}) {
                EXPECT_EQ(qpdf_problems(file, password), "") << password;
                EXPECT_EQ(qpdf_pages(file, password), 1) << password;
            }
            EXPECT_TRUE(render(file, "user") == pixels) << "pixels differ";
            const fs::path plain = dir / "decrypted.pdf";
            const auto r = run_tool({"qpdf", "--password=user", "--decrypt", "--qdf",
                                     "--object-streams=disable", file.string(), plain.string()});
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_NE(testing::read_file(plain).find("(Secret text) Tj"), std::string::npos);
        }
    }
}

// Objects the Encrypt dictionary refers to used to be encrypted like any
// other, so a reader, which needs them before it has a key, read garbage.
TEST(FullRewrite, EverythingTheEncryptEntryReachesIsWrittenInClear) {
    Document doc = open_ok(protected_source());
    ObjRef encrypt;
    const WriteSecurity security = protect(doc, crypt::EncryptionLevel::Aes128, &encrypt);
    const ObjRef note = doc.add(Object::string("clear note"));
    Object dict = *doc.get(encrypt.num);
    dict.as_dict()->set("QLNote", Object(note));
    doc.set(encrypt.num, 0, std::move(dict));
    auto out = detail::write_full(doc, fixed(true), 6, security);
    ASSERT_TRUE(out);
    const std::string bytes = to_string(*out);
    // Written directly (not in an object stream) and not encrypted.
    EXPECT_NE(bytes.find(" 0 obj\n(clear note)\nendobj"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("/Filter /Standard/V 4/R 4/Length 128/O <"), std::string::npos);
}

} // namespace
} // namespace quillery::cos
