#include "cos/document_security.hpp"

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "cos/document_fixtures.hpp"
#include "cos/document_security_test_support.hpp"
#include "cos/incremental.hpp"
#include "cos/parser.hpp"
#include "cos/security.hpp"
#include "cos/writer.hpp"
#include "cos/writer_full.hpp"
#include "crypt/create.hpp"
#include "crypt/envelope.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::cos {
namespace {

using crypt::EncryptionLevel;
using namespace security_test;

std::string text_of(const ByteVector& v) {
    return std::string(v.begin(), v.end());
}

Dict parse_dict(std::string_view text) {
    Lexer lx(base::as_span(text));
    auto o = lx.object();
    EXPECT_TRUE(o && o->as_dict()) << text;
    return o && o->as_dict() ? *o->as_dict() : Dict{};
}

crypt::EncryptionRequest request(EncryptionLevel level, std::string user = "user",
                                 std::string owner = "owner", std::uint32_t permissions = 0x4,
                                 bool encrypt_metadata = true) {
    crypt::EncryptionRequest r;
    r.seed.fill(0x5A);
    r.user_password = std::move(user);
    r.owner_password = std::move(owner);
    r.permissions = permissions;
    r.level = level;
    r.encrypt_metadata = encrypt_metadata;
    return r;
}

// ---- A small document and what a reader sees of it ----

constexpr std::string_view page_content = "BT /F1 12 Tf 72 720 Td (Hello, secret world) Tj ET";
constexpr std::string_view metadata_xml = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";

// One page with a compressed content stream, an XMP metadata stream, and an
// Info dictionary with a literal and a UTF-16 title.
Document sample_document() {
    Document doc = fixtures::one_page_document(page_content); // 1 pages, 2 catalog
    const ObjRef meta = doc.add(
        Stream::from_raw(Dict{{"Type", Object::name("Metadata")}, {"Subtype", Object::name("XML")}},
                         base::to_vector(metadata_xml)));
    doc.update_dict(ObjRef{2, 0}, [&](Dict& d) { d.set("Metadata", meta); }).value();
    const ObjRef info =
        doc.add(Dict{{"Title", Object::string("Secret title")},
                     {"Author", Object::string(std::string_view("\xFE\xFF\x00\x41", 4), true)}});
    doc.trailer_mut().set("Info", info);
    return doc;
}

// What a reader sees: the Info strings, the page's decoded content and the
// metadata stream as stored.
struct Seen {
    std::string title, author, content, metadata;
    bool operator==(const Seen&) const = default;
    friend void PrintTo(const Seen& s, std::ostream* os) {
        *os << "{title=" << s.title << " author.size=" << s.author.size()
            << " content=" << s.content << " metadata=" << s.metadata << "}";
    }
};

Seen seen(const Document& doc) {
    Seen s;
    if (const auto info =
            doc.dict(doc.trailer().get("Info") ? *doc.trailer().get("Info") : Object())) {
        if (const Object* t = info->get("Title"); t && t->as_string())
            s.title = t->as_string()->content;
        if (const Object* a = info->get("Author"); a && a->as_string())
            s.author = a->as_string()->content;
    }
    const auto catalog = doc.dict(Object(*doc.root()));
    if (!catalog) return s;
    if (const Object* m = catalog->get("Metadata"))
        if (const Stream* st = doc.resolve(*m)->as_stream())
            s.metadata = std::string(base::as_chars(st->data.view()));
    const auto pages = doc.dict(*catalog->get("Pages"));
    const Array* kids = pages ? pages->get("Kids")->as_array() : nullptr;
    if (!kids || kids->empty()) return s;
    const auto page = doc.dict((*kids)[0]);
    if (!page || !page->get("Contents")) return s;
    if (const Stream* st = doc.resolve(*page->get("Contents"))->as_stream())
        if (auto d = st->decoded_within(max_decoded_size)) s.content = text_of(*d);
    return s;
}

const Seen expected_seen{"Secret title", std::string("\xFE\xFF\x00\x41", 4),
                         std::string(page_content), std::string(metadata_xml)};

std::string save(const Document& doc, bool object_streams = true) {
    WriteOptions options;
    options.object_streams = object_streams;
    options.id_seed = 11;
    auto out = write_full_with_flate_level(doc, options, default_flate_level);
    EXPECT_TRUE(out) << out.error().text();
    return out ? text_of(*out) : std::string();
}

CosResult<Document> open_with(std::string_view bytes, Credentials credentials) {
    return Document::open_as(fixtures::share(bytes), credentials, max_decoded_size);
}

CosResult<Document> open_with(std::string_view bytes, std::string password) {
    return open_with(bytes, Credentials::password(std::move(password)));
}

// The sample saved under password protection.
std::string protected_sample(EncryptionLevel level, bool object_streams = true,
                             std::string user = "user", std::string owner = "owner") {
    Document doc = sample_document();
    EXPECT_TRUE(doc.set_encryption(request(level, std::move(user), std::move(owner))));
    return save(doc, object_streams);
}

// ---- Reading the encryption dictionary ----

TEST(EncryptParams, KeyLengthVersionPermissionsAndFilters) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .object(7, "/StdCF")
        .object(8, "4")
        .object(9, "(owner bytes)")
        .object(10, "false")
        .object(11, "<< /StdCF << /CFM /AESV2 /Length 5 >> >>")
        .trailer("/Root 1 0 R");
    const std::string file = pdf.build();
    const Document doc = *fixtures::open(file);
    struct Case {
        const char* dict;
        std::int64_t v, length;
        std::int32_t p = -1;
    };
    const Case cases[] = {
        {"<< /V 4 /CF << /StdCF << /CFM /AESV2 /Length 16 >> >> >>", 4, 128},
        {"<< /V 4 /CF << /StdCF << /CFM /AESV2 /Length 5 >> >> >>", 4, 40},
        {"<< /V 4 /CF << /StdCF << /CFM /AESV2 /Length 128 >> >> >>", 4, 128},
        {"<< /V 4 /CF << /StdCF << /CFM /AESV2 /Length 0 >> >> >>", 4, 128},
        {"<< /V 4 /CF << /Other << /CFM /AESV2 /Length 5 >> >> /Length 40 >>", 4, 128},
        {"<< /V 4 /CF 11 0 R >>", 4, 40},
        {"<< /V 2 >>", 2, 40},
        {"<< /V 2 /Length 128 >>", 2, 128},
        {"<< /V 5 /Length 40 >>", 5, 256},
        {"<< /V 2.5 /Length 40.5 >>", 0, 40},
        {"<< /V 8 0 R /CF << /StdCF << /Length 32 >> >> >>", 4, 256},
        {"<< /P 4294967292 >>", 0, 40, -4},
        {"<< /P -4 >>", 0, 40, -4},
        {"<< /P -3904.0 >>", 0, 40, -3904},
        {"<< /P 1.5 >>", 0, 40, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dict);
        const crypt::EncryptDict d = encrypt_params(doc, parse_dict(c.dict));
        EXPECT_EQ(d.v, c.v);
        EXPECT_EQ(d.length, c.length);
        EXPECT_EQ(d.p, c.p);
    }

    const crypt::EncryptDict d = encrypt_params(
        doc, parse_dict("<< /Filter /Standard /R 4 /CF << /A 5 /B << /CFM /None >> /C << /CFM "
                        "/AESV3 >> /D << >> >> /StmF 7 0 R /StrF /StdCF /O 9 0 R /U (u) /UE 3 "
                        "/EncryptMetadata 10 0 R >>"));
    EXPECT_EQ(d.filter, "Standard");
    EXPECT_EQ(d.r, 4);
    const std::vector<std::pair<std::string, crypt::Method>> filters = {
        {"B", crypt::Method::Identity},
        {"C", crypt::Method::AesV3},
        {"D", crypt::Method::Identity}};
    EXPECT_EQ(d.crypt_filters, filters);
    EXPECT_EQ(d.stream_filter, "Identity"); // a reference is not followed
    EXPECT_EQ(d.string_filter, "StdCF");
    EXPECT_EQ(d.embedded_filter, "");
    EXPECT_EQ(d.o, "owner bytes"); // string entries are followed
    EXPECT_EQ(d.u, "u");
    EXPECT_EQ(d.ue, "");
    EXPECT_TRUE(d.encrypt_metadata); // read direct only
    EXPECT_FALSE(encrypt_params(doc, parse_dict("<< /EncryptMetadata false >>")).encrypt_metadata);
    EXPECT_EQ(security::bytes_of(doc, parse_dict("<< /O 9 0 R /U 8 0 R >>"), "O"), "owner bytes");
    EXPECT_EQ(security::bytes_of(doc, parse_dict("<< /O 9 0 R /U 8 0 R >>"), "U"), "");
}

TEST(EncryptParams, DocumentIdentifier) {
    const std::pair<const char*, std::string> cases[] = {
        {"<< /ID [<0102> <0304>] >>", "\x01\x02"},
        {"<< /ID [<0102>] >>", "\x01\x02"},
        {"<< /ID [5 0 R <0304>] >>", ""},
        {"<< /ID [() <0304>] >>", ""},
        {"<< /ID [] >>", ""},
        {"<< /ID <0102> >>", ""},
        {"<< >>", ""},
    };
    for (const auto& [trailer, id] : cases)
        EXPECT_EQ(document_id(parse_dict(trailer)), id) << trailer;
}

// ---- Opening with a password ----

TEST(Authentication, PasswordsAndTheirErrors) {
    for (const EncryptionLevel level : {EncryptionLevel::Rc4_40, EncryptionLevel::Rc4_128,
                                        EncryptionLevel::Aes128, EncryptionLevel::Aes256}) {
        SCOPED_TRACE(static_cast<int>(level));
        const std::string file = protected_sample(level);

        auto none = open_with(file, Credentials::none());
        ASSERT_FALSE(none);
        EXPECT_EQ(none.error().kind(), CosError::Kind::PasswordRequired);
        EXPECT_EQ(none.error().text(), "the document is protected by a password");
        for (const char* wrong : {"wrong", ""}) {
            auto bad = open_with(file, wrong);
            ASSERT_FALSE(bad);
            EXPECT_EQ(bad.error().kind(), CosError::Kind::WrongPassword);
            EXPECT_EQ(bad.error().text(), "the password is incorrect");
        }
        auto cert = open_with(file, Credentials::certificate([](const auto&) {
                                  return std::expected<crypt::SecurityHandler, crypt::CryptError>(
                                      std::unexpected(crypt::CryptError::password()));
                              }));
        ASSERT_FALSE(cert);
        EXPECT_EQ(cert.error().text(),
                  "unsupported security: the document is not certificate-protected");

        auto user = open_with(file, "user");
        ASSERT_TRUE(user) << user.error().text();
        EXPECT_EQ(seen(*user), expected_seen);
        EXPECT_TRUE(user->reading_handler()->opened_as_user());
        EXPECT_FALSE(user->reading_handler()->permissions().full_access);
        EXPECT_TRUE(user->repair_notes().empty());
        ASSERT_TRUE(user->encryption_dict_number());
        // The encryption dictionary itself is never decrypted.
        const SharedObject dict = user->get(*user->encryption_dict_number());
        EXPECT_EQ(security::bytes_of(*user, *dict->as_dict(), "O"),
                  user->reading_handler()->dict().o);

        auto owner = open_with(file, "owner");
        ASSERT_TRUE(owner) << owner.error().text();
        EXPECT_EQ(seen(*owner), expected_seen);
        EXPECT_TRUE(owner->reading_handler()->permissions().full_access);
        EXPECT_EQ(owner->reading_handler()->file_key(), user->reading_handler()->file_key());
    }
}

TEST(Authentication, EmptyUserPassword) {
    // Owner password of its own: no password opens with the user's rights.
    const std::string restricted = protected_sample(EncryptionLevel::Aes128, true, "", "owner");
    auto doc = open_with(restricted, Credentials::none());
    ASSERT_TRUE(doc) << doc.error().text();
    EXPECT_TRUE(doc->reading_handler()->opened_as_user());
    EXPECT_EQ(seen(*doc), expected_seen);
    // No owner password: the empty password is the owner password too.
    const std::string open = protected_sample(EncryptionLevel::Aes256, true, "", "");
    doc = open_with(open, Credentials::none());
    ASSERT_TRUE(doc) << doc.error().text();
    EXPECT_FALSE(doc->reading_handler()->opened_as_user());
}

// A hand-made file whose encryption dictionary is given in the trailer
// `how`: "ref" (object 5), "direct", or "stream" (object 5 as a stream).
std::string hand_made(const crypt::SecurityHandler& handler, std::string_view how,
                      std::string_view id = "0123456789abcdef") {
    testing::PdfFixture pdf;
    auto put = [&](std::uint32_t num, Object plain) {
        pdf.object(num, serialized(security::walk(plain, handler, num, 0, security::encrypt_new)));
    };
    put(1, Object(Dict{{"Type", Object::name("Catalog")}, {"Pages", Object(ObjRef{2, 0})}}));
    put(2, Object(Dict{
               {"Type", Object::name("Pages")}, {"Kids", Object(Array{})}, {"Count", Object(0)}}));
    put(3, Object::string("third"));
    const Dict encrypt = standard_encrypt_dict(handler);
    std::string trailer =
        fmt::format("/Root 1 0 R /ID [{} {}]", serialized(Object::string(id, true)),
                    serialized(Object::string(id, true)));
    if (how == "direct") {
        trailer += " /Encrypt " + serialized(Object(encrypt));
    } else {
        pdf.object(5, how == "stream" ? serialized(Object(Stream::from_raw(encrypt, {})))
                                      : serialized(Object(encrypt)));
        trailer += " /Encrypt 5 0 R";
    }
    return pdf.trailer(trailer).build();
}

TEST(Authentication, EncryptionDictionaryForms) {
    const std::string id = "0123456789abcdef";
    const crypt::SecurityHandler handler =
        crypt::create(request(EncryptionLevel::Aes128), base::as_span(id));
    for (const char* how : {"ref", "direct", "stream"}) {
        SCOPED_TRACE(how);
        auto doc = open_with(hand_made(handler, how), "user");
        ASSERT_TRUE(doc) << doc.error().text();
        EXPECT_EQ(doc->get(3)->as_string()->content, "third");
        EXPECT_EQ(doc->reading_handler()->dict(),
                  encrypt_params(*doc, *doc->dict(*doc->trailer().get("Encrypt"))));
        EXPECT_EQ(doc->encryption_dict_number(), std::string_view(how) == "direct"
                                                     ? std::nullopt
                                                     : std::optional<std::uint32_t>(5));
    }
    // The identifier enters the key: another /ID and the password no longer fits.
    auto other = open_with(hand_made(handler, "ref", "fedcba9876543210"), "user");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().kind(), CosError::Kind::WrongPassword);
}

TEST(Authentication, UnsupportedHandlers) {
    const std::pair<const char*, const char*> cases[] = {
        {"/Encrypt << /Filter /FooSecurity /V 2 /R 3 >>",
         "unsupported security: unsupported security handler: /Filter /FooSecurity"},
        {"/Encrypt << /Filter /Standard /V 2 /R 7 >>",
         "unsupported security: unsupported security handler: revision 7"},
        {"/Encrypt << /Filter /Adobe.PubSec /V 5 >>",
         "unsupported security: this PDF requires the matching certificate and private key"},
    };
    for (const auto& [entries, error] : cases) {
        testing::PdfFixture pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
            .trailer(std::string("/Root 1 0 R ") + entries);
        auto doc = open_with(pdf.build(), "anything");
        ASSERT_FALSE(doc) << entries;
        EXPECT_EQ(doc.error().kind(), CosError::Kind::UnsupportedSecurity);
        EXPECT_EQ(doc.error().text(), error);
    }
}

// Objects the loader finds only by searching the file are decrypted under
// the number and generation of their own header.
TEST(Authentication, MisplacedObjectsAreDecrypted) {
    std::string file = protected_sample(EncryptionLevel::Rc4_128, false);
    auto doc = open_with(file, "user");
    ASSERT_TRUE(doc);
    // Points every in-use entry of the table at byte 1.
    const std::size_t table = file.rfind("xref\n0 ");
    ASSERT_NE(table, std::string::npos);
    const std::size_t first = file.find('\n', file.find('\n', table) + 1) + 1 + 20; // after entry 0
    for (std::size_t at = first; file.compare(at, 7, "trailer") != 0; at += 20)
        file.replace(at, 10, "0000000001");
    doc = open_with(file, "user");
    ASSERT_TRUE(doc) << doc.error().text();
    EXPECT_EQ(seen(*doc), expected_seen);
}

// A chain that does not lead to a catalog: authentication runs before the
// rebuild, which then reads the encrypted object streams; a wrong password
// fails the open before any rebuild.
TEST(Authentication, RebuildReadsEncryptedObjectStreams) {
    std::string file = protected_sample(EncryptionLevel::Aes256, true);
    const std::size_t root = file.rfind("/Root ");
    ASSERT_NE(root, std::string::npos);
    const std::size_t end = file.find(" R", root);
    file.replace(root, end - root, "/Root 999 0");
    auto doc = open_with(file, "user");
    ASSERT_TRUE(doc) << doc.error().text();
    EXPECT_EQ(doc->repair_notes().front(),
              "cross-reference data does not lead to a valid catalog; rebuilding from object "
              "headers");
    EXPECT_TRUE(doc->reading_handler());
    EXPECT_EQ(seen(*doc).content, page_content);
    auto wrong = open_with(file, "wrong");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().kind(), CosError::Kind::WrongPassword);
}

// An unreadable chain: the trailer, and with it /Encrypt, comes from the
// rebuild, and authentication follows it.
TEST(Authentication, AfterARebuild) {
    std::string file = protected_sample(EncryptionLevel::Aes128, false);
    const std::size_t at = file.rfind("startxref\n");
    file.replace(at + 10, file.find('\n', at + 10) - (at + 10), "7");
    for (const char* password : {"user", "owner"}) {
        auto doc = open_with(file, password);
        ASSERT_TRUE(doc) << doc.error().text();
        EXPECT_EQ(seen(*doc), expected_seen);
        EXPECT_EQ(doc->reading_handler()->opened_as_user(), std::string_view(password) == "user");
        EXPECT_TRUE(doc->repair_notes().front().starts_with("cross-reference data unreadable"));
        EXPECT_TRUE(doc->repair_notes().back().starts_with("rebuilt cross-reference index"));
    }
    EXPECT_EQ(open_with(file, Credentials::none()).error().kind(),
              CosError::Kind::PasswordRequired);
}

// ---- Unlocking ----

TEST(Unlock, OwnerPasswordLiftsRestrictions) {
    const std::string file = protected_sample(EncryptionLevel::Aes128);
    Document doc = *open_with(file, "user");
    const Document before = doc;
    const auto state = doc.read_state();
    auto wrong = doc.unlock("user");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().kind(), CosError::Kind::WrongPassword);
    EXPECT_TRUE(doc.reading_handler()->opened_as_user());
    ASSERT_TRUE(doc.unlock("owner"));
    EXPECT_TRUE(doc.reading_handler()->permissions().full_access);
    EXPECT_TRUE(state.matches(doc)); // same identity, caches kept
    EXPECT_EQ(seen(doc), expected_seen);
    // Copies taken before keep the restricted handler.
    EXPECT_TRUE(before.reading_handler()->opened_as_user());
    // Nothing to do when unrestricted or unencrypted.
    EXPECT_TRUE(doc.unlock("anything"));
    Document plain = Document::new_empty();
    EXPECT_TRUE(plain.unlock("anything"));
}

// ---- Reopening ----

TEST(Reopen, SameCredentialsOpenOtherBytesOfTheSameFile) {
    const std::string file = protected_sample(EncryptionLevel::Rc4_128, false);
    const Document doc = *open_with(file, "user");
    // An update appended: the newest revision opens without a password and
    // shares the handler.
    const std::uint32_t size = doc.next_object_number();
    const std::string updated = fixtures::append_update(
        file, {{size, "<< /Added true >>"}},
        fmt::format("/Root {} 0 R /Info {} /Encrypt {} 0 R /ID {}", doc.root()->num,
                    serialized(*doc.trailer().get("Info")), *doc.encryption_dict_number(),
                    serialized(*doc.trailer().get("ID"))),
        size + 1);
    auto again = doc.open_with_same_credentials(fixtures::share(updated));
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(again->reading_handler(), doc.reading_handler());
    EXPECT_EQ(seen(*again), expected_seen);
    // Another owner password (so another O): a password is needed.
    const std::string other = protected_sample(EncryptionLevel::Rc4_128, false, "user", "other");
    auto refused = doc.open_with_same_credentials(fixtures::share(other));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), CosError::Kind::PasswordRequired);
    // The same encryption dictionary under another first /ID.
    std::string other_id = updated;
    const std::size_t id = other_id.rfind("/ID [<");
    ASSERT_NE(id, std::string::npos);
    other_id[id + 6] = other_id[id + 6] == '0' ? '1' : '0';
    refused = doc.open_with_same_credentials(fixtures::share(other_id));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), CosError::Kind::PasswordRequired);
    // An unencrypted document opens bytes as a password-less open would.
    const Document plain = *fixtures::open(testing::minimal_pdf());
    EXPECT_TRUE(plain.open_with_same_credentials(fixtures::share(testing::minimal_pdf())));
    EXPECT_TRUE(plain.open_with_same_credentials(
        fixtures::share(protected_sample(EncryptionLevel::Aes128, true, "", "owner"))));
    EXPECT_EQ(plain.open_with_same_credentials(fixtures::share(file)).error().kind(),
              CosError::Kind::PasswordRequired);
}

TEST(Reopen, SavedBytesKeepTheirProtection) {
    for (const bool object_streams : {false, true}) {
        SCOPED_TRACE(object_streams);
        // Saved unchanged: written back under the file's own encryption.
        const std::string file = protected_sample(EncryptionLevel::Aes256, object_streams);
        const Document doc = *open_with(file, "owner");
        const std::string resaved = save(doc, object_streams);
        auto reopened = doc.reopen_with_current_security(fixtures::share(resaved), "user");
        ASSERT_TRUE(reopened) << reopened.error().text();
        EXPECT_EQ(seen(*reopened), expected_seen);
        EXPECT_EQ(reopened->reading_handler()->dict().r, 6);
        EXPECT_EQ(
            doc.reopen_with_current_security(fixtures::share(resaved), std::nullopt).error().kind(),
            CosError::Kind::PasswordRequired);

        // Protection removed: the saved bytes open without a password.
        Document opened = *open_with(file, "owner");
        ASSERT_TRUE(opened.remove_encryption());
        const std::string clear = save(opened, object_streams);
        EXPECT_EQ(clear.find("/Encrypt"), std::string::npos);
        auto plain = opened.reopen_with_current_security(fixtures::share(clear), std::nullopt);
        ASSERT_TRUE(plain) << plain.error().text();
        EXPECT_FALSE(plain->reading_handler());
        EXPECT_EQ(seen(*plain), expected_seen);

        // Protection replaced by another level and passwords.
        ASSERT_TRUE(
            opened.set_encryption(request(EncryptionLevel::Rc4_40, "new user", "new owner")));
        const std::string replaced = save(opened, object_streams);
        auto again = opened.reopen_with_current_security(fixtures::share(replaced), "new owner");
        ASSERT_TRUE(again) << again.error().text();
        EXPECT_EQ(again->reading_handler()->dict().r, 2);
        EXPECT_EQ(seen(*again), expected_seen);
        EXPECT_EQ(open_with(replaced, "user").error().kind(), CosError::Kind::WrongPassword);
    }
}

// ---- Setting and removing password protection ----

TEST(SetEncryption, IdentifierFromTheTrailerOrFromTheEntropy) {
    struct Case {
        const char* id; // the trailer's /ID, or nullptr for none
        bool replaced;
        std::string used;
    };
    const Case cases[] = {
        {"[<0102> <0304>]", false, "\x01\x02"},
        {"[5 0 R <0304>]", false, ""},
        {"[<0102>]", true, ""},
        {"<0102>", true, ""},
        {nullptr, true, ""},
    };
    std::string made;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id ? c.id : "none");
        Document doc = Document::new_empty();
        if (c.id) {
            Lexer lx(base::as_span(std::string_view(c.id)));
            doc.trailer_mut().set("ID", *lx.object());
        }
        const Object before = doc.trailer().get("ID") ? *doc.trailer().get("ID") : Object();
        ASSERT_TRUE(doc.set_encryption(request(EncryptionLevel::Aes128)));
        const Array& ids = *doc.trailer().get("ID")->as_array();
        if (!c.replaced) {
            EXPECT_EQ(*doc.trailer().get("ID"), before);
            // The file key was derived with the identifier used.
            const crypt::SecurityHandler expected =
                crypt::create(request(EncryptionLevel::Aes128), base::as_span(c.used));
            EXPECT_EQ(doc.writing_handler()->file_key(), expected.file_key());
            continue;
        }
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_EQ(ids[0], ids[1]);
        EXPECT_TRUE(ids[0].as_string()->hex);
        EXPECT_EQ(ids[0].as_string()->content.size(), 16u);
        // The same entropy always gives the same identifier.
        if (made.empty()) made = ids[0].as_string()->content;
        EXPECT_EQ(ids[0].as_string()->content, made);
    }
    // Other entropy, another identifier.
    Document doc = Document::new_empty();
    auto r = request(EncryptionLevel::Aes128);
    r.seed[0] ^= 1;
    ASSERT_TRUE(doc.set_encryption(r));
    EXPECT_NE(doc.trailer().get("ID")->as_array()->front().as_string()->content, made);
}

TEST(SetEncryption, DictionaryPerAlgorithm) {
    struct Case {
        EncryptionLevel level;
        bool encrypt_metadata;
        const char* dict; // with O, U, OE, UE and Perms left out
    };
    const Case cases[] = {
        {EncryptionLevel::Rc4_40, false, "<</Filter /Standard/V 1/R 2/Length 40/P -4>>"},
        {EncryptionLevel::Rc4_128, true, "<</Filter /Standard/V 2/R 3/Length 128/P -4>>"},
        {EncryptionLevel::Aes128, true,
         "<</Filter /Standard/V 4/R 4/Length 128/P -4/CF <</StdCF <</Type /CryptFilter/CFM "
         "/AESV2/Length 16/AuthEvent /DocOpen>>>>/StmF /StdCF/StrF /StdCF>>"},
        {EncryptionLevel::Aes128, false,
         "<</Filter /Standard/V 4/R 4/Length 128/P -4/CF <</StdCF <</Type /CryptFilter/CFM "
         "/AESV2/Length 16/AuthEvent /DocOpen>>>>/StmF /StdCF/StrF /StdCF/EncryptMetadata false>>"},
        {EncryptionLevel::Aes256, true,
         "<</Filter /Standard/V 5/R 6/Length 256/P -4/CF <</StdCF <</Type /CryptFilter/CFM "
         "/AESV3/Length 32/AuthEvent /DocOpen>>>>/StmF /StdCF/StrF /StdCF>>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dict);
        Document doc = Document::new_empty();
        ASSERT_TRUE(doc.set_encryption(request(c.level, "u", "o", 0xFFFFFFFF, c.encrypt_metadata)));
        const ObjRef ref = *doc.trailer().reference("Encrypt");
        EXPECT_EQ(doc.new_encryption_dict_number(), ref.num);
        EXPECT_TRUE(doc.security_changed());
        EXPECT_EQ(doc.version(), "1.7");
        Dict d = *doc.get(ref.num)->as_dict();
        const crypt::SecurityHandler& h = *doc.writing_handler();
        EXPECT_EQ(*d.get("O"), Object::string(h.dict().o, true));
        EXPECT_EQ(*d.get("U"), Object::string(h.dict().u, true));
        for (const char* key : {"O", "U", "OE", "UE", "Perms"}) {
            const bool present = d.remove(key).has_value();
            EXPECT_EQ(present, std::string_view(key).size() <= 1 || h.dict().v >= 5) << key;
        }
        EXPECT_EQ(serialized(Object(d)), c.dict);
    }
}

TEST(SetEncryption, ReplacingFreesTheEarlierDictionary) {
    Document doc = Document::new_empty();
    ASSERT_TRUE(doc.set_encryption(request(EncryptionLevel::Aes128)));
    const ObjRef first = *doc.trailer().reference("Encrypt");
    const auto position = doc.trailer().position("Encrypt");
    ASSERT_TRUE(doc.set_encryption(request(EncryptionLevel::Aes256)));
    const ObjRef second = *doc.trailer().reference("Encrypt");
    EXPECT_NE(second.num, first.num);
    EXPECT_FALSE(doc.edits().at(first.num).is_stored());
    EXPECT_EQ(doc.generation(first.num), 1);
    EXPECT_EQ(doc.writing_handler()->dict().r, 6);
    EXPECT_EQ(doc.trailer().position("Encrypt"), position); // replaced in place
}

TEST(RemoveEncryption, OnEncryptedAndPlainDocuments) {
    Document doc = *open_with(protected_sample(EncryptionLevel::Aes128), "owner");
    const std::uint32_t dict = *doc.encryption_dict_number();
    ASSERT_TRUE(doc.remove_encryption());
    EXPECT_FALSE(doc.trailer().contains("Encrypt"));
    EXPECT_FALSE(doc.edits().at(dict).is_stored());
    EXPECT_TRUE(doc.security_changed());
    EXPECT_FALSE(doc.writing_handler());
    EXPECT_FALSE(doc.new_encryption_dict_number());
    EXPECT_EQ(seen(doc), expected_seen); // still decrypted when loaded

    Document plain = Document::new_empty();
    const Dict trailer = plain.trailer();
    ASSERT_TRUE(plain.remove_encryption());
    EXPECT_EQ(plain.trailer(), trailer);
    EXPECT_TRUE(plain.edits().size() == 2);
    EXPECT_TRUE(plain.security_changed());
}

// A reader who has only the user password used to be able to take the
// protection off, or replace it with passwords of their own, and save.
TEST(ProtectionChanges, RequireOwnerAccess) {
    const std::string file = protected_sample(EncryptionLevel::Aes256);
    Document doc = *open_with(file, "user");
    const Dict trailer = doc.trailer();
    const std::string error =
        "unsupported security: owner authentication is required to replace protection";
    auto removed = doc.remove_encryption();
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().text(), error);
    auto replaced = doc.set_encryption(request(EncryptionLevel::Rc4_40, "", ""));
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().text(), error);
    EXPECT_EQ(doc.trailer(), trailer);
    EXPECT_TRUE(doc.edits().empty());
    EXPECT_FALSE(doc.security_changed());
    EXPECT_FALSE(doc.writing_handler());

    ASSERT_TRUE(doc.unlock("owner"));
    EXPECT_TRUE(doc.set_encryption(request(EncryptionLevel::Rc4_40, "", "")));
    EXPECT_TRUE(doc.remove_encryption());
}

// ---- Certificate protection ----

crypt::CertificateProtection protection_for(std::vector<std::string> certificates,
                                            bool encrypt_metadata = true) {
    auto made = crypt::protect_for_certificates(crypt::CmsEnvelopes(), certificates, 0x4 | 0x10,
                                                encrypt_metadata);
    EXPECT_TRUE(made) << made.error().text();
    return std::move(*made);
}

TEST(PublicKeyEncryption, SavedOpenedAndReopened) {
    for (const bool encrypt_metadata : {true, false}) {
        SCOPED_TRACE(encrypt_metadata);
        Document doc = sample_document();
        crypt::CertificateProtection made =
            protection_for({alice().certificate, bob().certificate}, encrypt_metadata);
        ASSERT_TRUE(doc.set_public_key_encryption(made.encryption, made.handler));
        EXPECT_EQ(doc.version(), "2.0");
        const Dict dict = *doc.get(*doc.new_encryption_dict_number())->as_dict();
        EXPECT_EQ(*security::public_key_params(doc, dict), made.encryption);
        const std::string file = save(doc);
        EXPECT_TRUE(file.starts_with("%PDF-2.0"));

        for (const Identity* who : {&alice(), &bob()}) {
            auto opened = open_with(file, holder_of(*who));
            ASSERT_TRUE(opened) << opened.error().text();
            EXPECT_EQ(seen(*opened), expected_seen);
            EXPECT_EQ(opened->reading_handler()->permissions(),
                      (crypt::Permissions{0x4 | 0x10 | 0x1, false}));
        }
        auto password = open_with(file, "user");
        ASSERT_FALSE(password);
        EXPECT_EQ(
            password.error().text(),
            "unsupported security: this PDF requires the matching certificate and private key");

        // Reopened with a copy of the handler the save used.
        auto reopened = doc.reopen_with_current_security(fixtures::share(file), std::nullopt);
        ASSERT_TRUE(reopened) << reopened.error().text();
        EXPECT_EQ(reopened->reading_handler()->file_key(), made.handler.file_key());
        EXPECT_NE(reopened->reading_handler(), doc.writing_handler());
        EXPECT_EQ(seen(*reopened), expected_seen);

        // Bytes of the same file open again with the handler of the first.
        const Document& first = *reopened;
        auto same = first.open_with_same_credentials(fixtures::share(file));
        ASSERT_TRUE(same) << same.error().text();
        EXPECT_EQ(same->reading_handler(), first.reading_handler());
    }
}

// Encryption needs an /ID in the saved trailer. Certificate protection and
// AES-256 key from nothing in it, so a source without one gets a new one; RC4
// and AES-128 keyed from its first element as read, which must stay (written
// as two strings when the source's /ID was not).
TEST(SetEncryption, EncryptedSavesCarryAnIdentifier) {
    const auto saved_ids = [](const std::string& file) {
        const std::size_t at = file.rfind("trailer");
        Lexer lx(base::as_span(std::string_view(file).substr(at + 7)));
        const auto trailer = lx.object();
        const Object* id = trailer && trailer->as_dict() ? trailer->as_dict()->get("ID") : nullptr;
        std::vector<std::string> out;
        if (const Array* ids = id ? id->as_array() : nullptr)
            for (const Object& e : *ids)
                out.push_back(e.as_string() ? e.as_string()->content
                                            : std::string("(not a string)"));
        return out;
    };

    for (const bool object_streams : {false, true}) {
        SCOPED_TRACE(object_streams);
        // Certificate protection of a document without /ID.
        Document doc = sample_document();
        ASSERT_FALSE(doc.trailer().contains("ID"));
        crypt::CertificateProtection made = protection_for({alice().certificate});
        ASSERT_TRUE(doc.set_public_key_encryption(made.encryption, made.handler));
        const std::string file = save(doc, object_streams);
        auto opened = open_with(file, holder_of(alice()));
        ASSERT_TRUE(opened) << opened.error().text();
        EXPECT_EQ(seen(*opened), expected_seen);
        const Object* id = opened->trailer().get("ID");
        ASSERT_TRUE(id && id->as_array() && id->as_array()->size() == 2);
        EXPECT_EQ((*id->as_array())[0].as_string()->content.size(), 16u);
        // Saved again unchanged, and incrementally after an edit: the
        // identifier stays.
        EXPECT_EQ(
            *open_with(save(*opened, object_streams), holder_of(alice()))->trailer().get("ID"),
            *id);
        Document edited = *opened;
        edited.update_dict(*edited.root(), [](Dict& d) { d.set("Lang", Object::string("en")); })
            .value();
        auto update = write_incremental(edited, WriteOptions{});
        ASSERT_TRUE(update) << update.error().text();
        auto updated = open_with(text_of(*update), holder_of(alice()));
        ASSERT_TRUE(updated) << updated.error().text();
        EXPECT_EQ(*updated->trailer().get("ID"), *id);
    }

    // Password protection of a source whose /ID is not two strings: the key
    // was derived from the first element as read (empty for a reference).
    // Table trailers are read from the text after "trailer".
    struct Case {
        EncryptionLevel level;
        const char* source_id;
        std::vector<std::string> saved; // empty: a new identifier of 16 bytes
    };
    const Case cases[] = {
        {EncryptionLevel::Rc4_40, "[5 0 R <0304>]", {"", ""}},
        {EncryptionLevel::Rc4_128, "[<0102> 7]", {"\x01\x02", "\x01\x02"}},
        {EncryptionLevel::Aes128, "[<0102> <0304>]", {"\x01\x02", "\x03\x04"}},
        {EncryptionLevel::Aes256, "[5 0 R <0304>]", {"(not a string)", "\x03\x04"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source_id);
        Document doc = sample_document();
        Lexer lx(base::as_span(std::string_view(c.source_id)));
        doc.trailer_mut().set("ID", *lx.object());
        ASSERT_TRUE(doc.set_encryption(request(c.level)));
        const std::string file = save(doc, false);
        EXPECT_EQ(saved_ids(file), c.saved);
        auto opened = open_with(file, "user");
        ASSERT_TRUE(opened) << opened.error().text();
        EXPECT_EQ(seen(*opened), expected_seen);
    }

    // A file whose one-element /ID keyed its RC4 encryption: saved unchanged,
    // the element becomes both strings.
    Document doc = sample_document();
    doc.trailer_mut().set(
        "ID", Array{Object::string("\x0A\x0B", true), Object::string("\x0A\x0B", true)});
    ASSERT_TRUE(doc.set_encryption(request(EncryptionLevel::Rc4_128)));
    std::string file = save(doc, false);
    const std::size_t at = file.find("/ID [<0A0B> <0A0B>]");
    ASSERT_NE(at, std::string::npos);
    file.replace(at, 19, "/ID [<0A0B>]       ");
    auto one = open_with(file, "owner");
    ASSERT_TRUE(one) << one.error().text();
    EXPECT_EQ(seen(*one), expected_seen);
    const std::string resaved = save(*one, false);
    EXPECT_EQ(saved_ids(resaved), (std::vector<std::string>{"\x0A\x0B", "\x0A\x0B"}));
    auto reopened = open_with(resaved, "user");
    ASSERT_TRUE(reopened) << reopened.error().text();
    EXPECT_EQ(seen(*reopened), expected_seen);
}

TEST(PublicKeyEncryption, RecipientsMustMatchOnReopen) {
    Document doc = sample_document();
    crypt::CertificateProtection mine = protection_for({alice().certificate});
    ASSERT_TRUE(doc.set_public_key_encryption(mine.encryption, mine.handler));
    Document other = sample_document();
    crypt::CertificateProtection theirs = protection_for({bob().certificate});
    ASSERT_TRUE(other.set_public_key_encryption(theirs.encryption, theirs.handler));
    auto reopened = doc.reopen_with_current_security(fixtures::share(save(other)), std::nullopt);
    ASSERT_FALSE(reopened);
    EXPECT_EQ(reopened.error().text(),
              "unsupported security: malformed encryption dictionary: saved certificate recipients "
              "do not match the authenticated session");
    // Another document's bytes don't open with this one's certificate session.
    auto first = *open_with(save(doc), holder_of(alice()));
    EXPECT_EQ(first.open_with_same_credentials(fixtures::share(save(other))).error().kind(),
              CosError::Kind::PasswordRequired);

    Document missing = doc;
    missing.trailer_mut().remove("Encrypt");
    EXPECT_EQ(missing.reopen_with_current_security(fixtures::share(save(doc)), std::nullopt)
                  .error()
                  .text(),
              "unsupported security: missing certificate encryption dictionary");
    missing.trailer_mut().set("Encrypt", 12);
    EXPECT_EQ(missing.reopen_with_current_security(fixtures::share(save(doc)), std::nullopt)
                  .error()
                  .text(),
              "unsupported security: invalid certificate encryption dictionary");
}

TEST(PublicKeyEncryption, ChecksInOrder) {
    const crypt::CertificateProtection made = protection_for({alice().certificate});
    const std::string count =
        "unsupported security: malformed encryption dictionary: certificate protection requires "
        "1\u2013128 recipients";
    const std::string size = "unsupported security: malformed encryption dictionary: a certificate "
                             "recipient envelope is empty or exceeds 1 MiB";
    const std::string mismatch =
        "unsupported security: the certificate encryption handler does not match its parameters";
    auto handler_for = [](const crypt::PublicKeyEncryption& p, std::size_t key = 32) {
        return *crypt::SecurityHandler::for_public_key(
            crypt::PublicKeyEncryption{{"x"}, p.encrypt_metadata}, ByteVector(key, 1), 0xFFFFFFFF,
            true);
    };
    struct Case {
        const char* what;
        crypt::PublicKeyEncryption params;
        crypt::SecurityHandler handler;
        std::string error; // empty: accepted
    };
    const crypt::PublicKeyEncryption one{{"x"}, true};
    const crypt::PublicKeyEncryption many{std::vector<std::string>(crypt::max_recipients, "x"),
                                          true};
    const crypt::PublicKeyEncryption too_many{
        std::vector<std::string>(crypt::max_recipients + 1, "x"), true};
    const crypt::PublicKeyEncryption largest{{std::string(crypt::max_envelope_size, 'x')}, true};
    const crypt::PublicKeyEncryption too_large{{std::string(crypt::max_envelope_size + 1, 'x')},
                                               true};
    const Case cases[] = {
        {"one recipient", one, handler_for(one), ""},
        {"128 recipients", many, handler_for(many), ""},
        {"no recipients", {{}, true}, handler_for(one), count},
        {"129 recipients", too_many, handler_for(one), count},
        {"1 MiB envelope", largest, handler_for(one), ""},
        {"1 MiB + 1 envelope", too_large, handler_for(one), size},
        {"empty envelope", {{"x", ""}, true}, handler_for(one), size},
        {"Standard handler", one, crypt::create(request(EncryptionLevel::Aes256), {}), mismatch},
        {"short key", one, handler_for(one, 16), mismatch},
        {"metadata flags differ", {{"x"}, false}, handler_for(one), mismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document doc = Document::new_empty();
        auto r = doc.set_public_key_encryption(c.params, c.handler);
        if (c.error.empty()) {
            EXPECT_TRUE(r) << r.error().text();
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), c.error);
        EXPECT_FALSE(doc.security_changed());
        EXPECT_FALSE(doc.trailer().contains("Encrypt"));
        EXPECT_EQ(doc.version(), "1.7");
    }
    (void)made;
}

TEST(PublicKeyEncryption, RequiresOwnerAccess) {
    const crypt::CertificateProtection made = protection_for({alice().certificate});
    const std::string error =
        "unsupported security: owner authentication is required to replace protection";
    Document doc = *open_with(protected_sample(EncryptionLevel::Aes128), "user");
    auto r = doc.set_public_key_encryption(made.encryption, made.handler);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), error);
    ASSERT_TRUE(doc.unlock("owner"));
    EXPECT_TRUE(doc.set_public_key_encryption(made.encryption, made.handler));

    // A recipient has the rights the envelope gives, never owner access.
    Document cert = sample_document();
    ASSERT_TRUE(cert.set_public_key_encryption(made.encryption, made.handler));
    Document recipient = *open_with(save(cert), holder_of(alice()));
    EXPECT_EQ(recipient.remove_encryption().error().text(), error);
    EXPECT_EQ(recipient.unlock("owner").error().kind(), CosError::Kind::UnsupportedSecurity);
}

TEST(PublicKeyEncryption, MalformedDictionariesAreRefusedAtOpen) {
    Document doc = sample_document();
    const crypt::CertificateProtection made = protection_for({alice().certificate});
    ASSERT_TRUE(doc.set_public_key_encryption(made.encryption, made.handler));
    std::string file = save(doc);
    const std::size_t at = file.find("/SubFilter /adbe.pkcs7.s5");
    ASSERT_NE(at, std::string::npos);
    file.replace(at, 25, "/SubFilter /adbe.pkcs7.s4");
    auto opened = open_with(file, holder_of(alice()));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text(), "unsupported security: unsupported or malformed certificate "
                                     "protection; expected document-level AES-256");
    // The callback's own refusal.
    opened = open_with(save(doc), Credentials::certificate([](const auto&) {
                           return crypt::CryptResult<crypt::SecurityHandler>(
                               std::unexpected(crypt::CryptError::unsupported("no key")));
                       }));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text(), "unsupported security: unsupported security handler: no key");
}

} // namespace
} // namespace quillery::cos
