#include "cos/incremental.hpp"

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

WriteOptions fixed() {
    WriteOptions o;
    o.id_seed = 7;
    return o;
}

Document open_ok(std::string_view bytes) {
    auto doc = fixtures::open(bytes);
    EXPECT_TRUE(doc) << doc.error().text();
    return std::move(*doc);
}

std::string update(const Document& doc, const WriteOptions& options = fixed()) {
    auto out = write_incremental(doc, options);
    EXPECT_TRUE(out) << out.error().text();
    return out ? to_string(*out) : std::string{};
}

// A table file: catalog 1, pages 2, page 3, content 4; with an /ID.
std::string table_file(std::string_view id = "/ID [<01> <01>]") {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>")
        .stream(4, "", "0 0 5 5 re f")
        .trailer(std::string("/Root 1 0 R ") + std::string(id));
    return pdf.build();
}

TEST(Incremental, OneEditedObjectAfterATable) {
    const std::string file = table_file();
    Document doc = open_ok(file);
    doc.set(4, 0, Object(Stream::from_raw(Dict{}, base::to_vector("0 0 9 9 re f"))));
    const std::string out = update(doc);
    ASSERT_TRUE(out.starts_with(file));
    const std::string appended = out.substr(file.size());
    const std::string expected_object =
        "4 0 obj\n<</Length 12>>\nstream\n0 0 9 9 re f\nendstream\nendobj\n";
    ASSERT_TRUE(appended.starts_with(expected_object)) << appended;
    const std::string rest = appended.substr(expected_object.size());
    EXPECT_EQ(rest,
              fmt::format("xref\n4 1\n{:010} 00000 n \ntrailer\n<</Size 5/Root 1 0 R/ID [<01> <01>]"
                          "/Prev {}>>\nstartxref\n{}\n%%EOF\n",
                          file.size(), fixtures::startxref_of(file),
                          file.size() + expected_object.size()));
    const Document again = open_ok(out);
    EXPECT_TRUE(again.repair_notes().empty());
    EXPECT_EQ(serialized(again.get(4)->as_stream()->dict), "<</Length 12>>");
    EXPECT_EQ(again.revisions().size(), 2u);
}

TEST(Incremental, LineEndBeforeTheUpdate) {
    struct Case {
        const char* what;
        std::string tail;
        bool inserted;
    };
    for (const Case& c : {Case{"no line end", "", true}, Case{"line feed", "\n", false},
                          Case{"carriage return", "\r", false},
                          Case{"filler after %%EOF", std::string("\n\0\0junk", 7), true}}) {
        std::string file = table_file();
        file.pop_back(); // the fixture's final line feed
        file += c.tail;
        Document doc = open_ok(file);
        doc.set(3, 0, *doc.get(3));
        const std::string out = update(doc);
        ASSERT_TRUE(out.starts_with(file)) << c.what;
        const std::size_t object_at = file.size() + (c.inserted ? 1 : 0);
        EXPECT_EQ(out.substr(file.size(), c.inserted ? 8 : 7), c.inserted ? "\n3 0 obj" : "3 0 obj")
            << c.what;
        EXPECT_NE(out.find(fmt::format("3 1\n{:010} 00000 n \n", object_at)), std::string::npos)
            << c.what;
        const Document again = open_ok(out);
        EXPECT_TRUE(again.repair_notes().empty()) << c.what;
    }
}

TEST(Incremental, NothingChangedStillAppendsASection) {
    const std::string file = table_file();
    const Document doc = open_ok(file);
    const std::string out = update(doc);
    EXPECT_EQ(out.substr(file.size()),
              fmt::format("xref\n0 0\ntrailer\n<</Size 5/Root 1 0 R/ID [<01> <01>]/Prev {}>>\n"
                          "startxref\n{}\n%%EOF\n",
                          fixtures::startxref_of(file), file.size()));
}

TEST(Incremental, AfterACrossReferenceStream) {
    fixtures::XrefStreamFile x;
    x.plain = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
               {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
               {4, "(four)"}};
    x.xref_num = 19;
    x.trailer = "/Root 1 0 R /ID [<01> <01>]";
    const std::string file = x.build();
    Document doc = open_ok(file);
    ASSERT_TRUE(doc.revisions().back().is_stream);
    doc.set(4, 0, Object::string("changed"));
    const std::string out = update(doc);
    const std::size_t at = out.find("20 0 obj\n", file.size());
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(fixtures::startxref_of(out), at);
    auto io = parse_indirect_in(base::as_span(out), nullptr, at, LengthResolver{}, nullptr);
    ASSERT_TRUE(io);
    const Dict& d = io->object.as_stream()->dict;
    EXPECT_EQ(d.integer("Size"), 21);
    EXPECT_EQ(serialized(*d.get("Index")), "[4 1 20 1]");
    EXPECT_EQ(d.integer("Prev"), static_cast<std::int64_t>(fixtures::startxref_of(file)));
    // Field 3 needs one byte: no row 0 with generation 65535.
    EXPECT_EQ(serialized(*d.get("W")), "[1 2 1]");
    const Document again = open_ok(out);
    EXPECT_TRUE(again.repair_notes().empty());
    EXPECT_EQ(serialized(*again.get(4)), "(changed)");
}

TEST(Incremental, FreedAndUnlinkedObjectsBecomeFreeEntries) {
    const std::string file = table_file();
    Document doc = open_ok(file);
    doc.free(4, 0);
    const ObjRef lonely = doc.add(Object::string("placeholder"));
    const ObjRef chained = doc.add(Object::string("only the lonely one links here"));
    doc.set(lonely.num, 0, Object(Array{Object::string("x"), Object(chained)}));
    const ObjRef linked = doc.add(Object::string("linked"));
    doc.update_dict(ObjRef{1, 0}, [&](Dict& d) { d.set("QLLinked", Object(linked)); }).value();

    WriteOptions options = fixed();
    options.free_unlinked = true;
    const std::string dropped = update(doc, options);
    EXPECT_EQ(dropped.find("[(x)"), std::string::npos);
    EXPECT_EQ(dropped.find("only the lonely"), std::string::npos);
    EXPECT_NE(dropped.find("(linked)"), std::string::npos);
    // 4 freed (generation raised), 5 and 6 unlinked (generation kept), 7 written.
    ASSERT_EQ(lonely.num, 5u);
    EXPECT_NE(dropped.find("4 4\n0000000000 00001 f \n0000000000 00000 f \n0000000000 00000 f \n"),
              std::string::npos)
        << dropped.substr(file.size());
    const Document again = open_ok(dropped);
    EXPECT_TRUE(again.repair_notes().empty());
    EXPECT_TRUE(again.get(4)->is_null());
    EXPECT_TRUE(again.get(lonely.num)->is_null());

    const std::string kept = update(doc);
    EXPECT_NE(kept.find("5 0 obj\n[(x) 6 0 R]"), std::string::npos);
    EXPECT_NE(kept.find("(only the lonely one links here)"), std::string::npos);
}

TEST(Incremental, IdentifierAddedOnlyWhenMissing) {
    const std::string with_id = table_file();
    EXPECT_NE(update(open_ok(with_id)).find("/ID [<01> <01>]", with_id.size()), std::string::npos);

    const std::string without = table_file("");
    const std::string out = update(open_ok(without));
    const Document again = open_ok(out);
    const Object* id = again.trailer().get("ID");
    ASSERT_TRUE(id && id->as_array() && id->as_array()->size() == 2);
    EXPECT_EQ((*id->as_array())[0].as_string()->content.size(), 16u);
    // Deterministic with a seed; fresh otherwise.
    EXPECT_EQ(update(open_ok(without)), out);
    WriteOptions fresh;
    EXPECT_NE(update(open_ok(without), fresh), update(open_ok(without), fresh));
}

TEST(Incremental, OffsetsCountedFromTheHeaderLikeTheFile) {
    const std::string file = "xyz" + table_file();
    Document doc = open_ok(file);
    ASSERT_TRUE(doc.revisions().back().relative_to_header);
    doc.set(3, 0, *doc.get(3));
    const std::string out = update(doc);
    EXPECT_NE(out.find(fmt::format("3 1\n{:010} 00000 n \n", file.size() - 3)), std::string::npos);
    EXPECT_EQ(fixtures::startxref_of(out) + 3, out.find("xref", file.size()));
    const Document again = open_ok(out);
    EXPECT_EQ(serialized(*again.get(3)), serialized(*doc.get(3)));
}

TEST(Incremental, ModDateTravelsWithTheUpdateOnly) {
    const std::string file = table_file();
    const Document doc = open_ok(file);
    WriteOptions options = fixed();
    options.mod_date = pdf_date(0);
    const std::string out = update(doc, options);
    EXPECT_FALSE(doc.trailer().contains("Info"));
    EXPECT_TRUE(doc.edits().empty());
    const Document again = open_ok(out);
    const auto info = again.trailer().reference("Info");
    ASSERT_TRUE(info);
    EXPECT_EQ(serialized(*again.get(info->num)), "<</ModDate (D:19700101000000Z)>>");
}

TEST(Incremental, WholeRewriteWhenNoUpdateCanExpressTheChange) {
    struct Case {
        const char* what;
        std::function<Document()> make;
    };
    const std::string file = table_file();
    const std::vector<Case> cases = {
        {"made from scratch", [] { return Document::new_empty(); }},
        {"full rewrite required",
         [&] {
             Document d = open_ok(file);
             d.set_full_rewrite_required(true);
             return d;
         }},
        {"encryption removed",
         [&] {
             Document d = open_ok(file);
             d.set_security_changed(true);
             return d;
         }},
    };
    for (const Case& c : cases) {
        const std::string out = update(c.make());
        EXPECT_TRUE(out.starts_with("%PDF-1.")) << c.what;
        EXPECT_EQ(out.find("/Prev"), std::string::npos) << c.what;
        EXPECT_NE(out.find("/Type /XRef"), std::string::npos) << c.what;
        EXPECT_FALSE(out.starts_with(file)) << c.what;
        EXPECT_TRUE(open_ok(out).repair_notes().empty()) << c.what;
    }
}

TEST(Incremental, ReadOnlyDocumentIsRefused) {
    auto doc = Document::open_as(fixtures::share(table_file()), Credentials::none(), 1 << 20);
    ASSERT_TRUE(doc);
    const auto out = write_incremental(*doc, fixed());
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind(), CosError::Kind::ReadOnly);
}

// Under the encryption the file was opened with, every written object is
// encrypted under its own number and generation, except what the Encrypt
// entry reaches; the /ID stays.
TEST(Incremental, EncryptsEditsUnderTheirOwnNumbers) {
    Document doc = open_ok(table_file());
    crypt::EncryptionRequest request;
    request.level = crypt::EncryptionLevel::Aes128;
    request.user_password = "u";
    const auto handler = std::make_shared<const crypt::SecurityHandler>(
        crypt::create(request, base::as_span(std::string_view("\x01", 1))));
    Dict encrypt = encrypt_dict_for(*handler);
    const ObjRef note = doc.add(Object::string("clear note"));
    encrypt.set("QLNote", Object(note));
    const ObjRef enc = doc.add(std::move(encrypt));
    doc.trailer_mut().set("Encrypt", Object(enc));
    doc.set(3, 2, Object(Dict{{"Type", Object::name("Page")}, {"T", Object::string("secret")}}));
    const WriteSecurity security{handler, enc.num, security::encrypt_reading, false};

    auto written = detail::write_incremental(doc, fixed(), security);
    ASSERT_TRUE(written);
    const std::string out = to_string(*written);
    EXPECT_EQ(out.find("secret"), std::string::npos);
    EXPECT_NE(out.find("(clear note)"), std::string::npos);
    EXPECT_NE(out.find(fmt::format("{} 0 obj\n<</Filter /Standard", enc.num)), std::string::npos);
    EXPECT_NE(out.find("/ID [<01> <01>]", table_file().size()), std::string::npos);
    const std::size_t at = out.find("3 2 obj\n");
    ASSERT_NE(at, std::string::npos);
    auto io = parse_indirect_in(base::as_span(out), nullptr, at, LengthResolver{}, nullptr);
    ASSERT_TRUE(io);
    const Object plain = security::walk(io->object, *handler, 3, 2, security::decrypt);
    EXPECT_EQ(plain.as_dict()->get("T")->as_string()->content, "secret");
}

} // namespace
} // namespace quillery::cos
