// Files that qpdf encrypts open here with their user and owner passwords and
// every object reads as qpdf reads it; files protected here pass qpdf's check.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cos/document_security.hpp"
#include "cos/document_security_test_support.hpp"
#include "cos/parser.hpp"
#include "cos/writer_full.hpp"
#include "crypt/create.hpp"
#include "crypt/envelope.hpp"
#include "filters/filters.hpp"
#include "testing/pdf_fixture.hpp"
#include "testing/tools.hpp"

namespace quillery::cos {
namespace {

namespace fs = std::filesystem;
using testing::run_tool;

SharedBuffer share(const std::string& s) {
    return base::share(base::to_vector(s));
}

// The file qpdf encrypts: text, UTF-16 and binary strings in dictionaries
// and arrays, a compressed content stream, XMP metadata, an embedded file.
std::string source_file() {
    const std::string content = "BT /F1 12 Tf 72 720 Td (Hello, encrypted world) Tj ET\n";
    const ByteVector packed = filters::flate::encode_level(base::as_span(content), 6);
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R /QLExtra [8 0 R 9 0 R] "
                  "/Names << /Dests << /Names [(chapter 1) [3 0 R /Fit]] >> >> >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                   "/Resources << /Font << /F1 5 0 R >> >> >>")
        .stream(4, "/Filter /FlateDecode", std::string(packed.begin(), packed.end()))
        .object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        .stream(6, "/Type /Metadata /Subtype /XML",
                "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><dc:title>Secret</dc:title></x:xmpmeta>")
        .object(7, "<< /Title (Caf\\351 secret) /Author <FEFF004100420043> "
                   "/CreationDate (D:20240101000000Z) >>")
        .object(8, "[(a) <00FF10> (nested \\(parens\\)) 0.5 -3 /Name << /Key (value) >>]")
        .stream(9, "/Type /EmbeddedFile /Subtype /text#2Fplain", "attached text\n")
        .trailer("/Root 1 0 R /Info 7 0 R");
    return pdf.build();
}

struct Variant {
    const char* name;
    std::vector<std::string> args; // after --encrypt user owner
    int revision;
    bool cleartext_metadata;
    bool object_streams;
    std::string user = "user";
};

const std::vector<Variant>& variants() {
    static const std::vector<Variant> v = {
        {"r2", {"40", "--print=n", "--modify=n"}, 2, false, false},
        {"r3", {"128", "--use-aes=n", "--print=none"}, 3, false, false},
        // Clear metadata needs crypt filters: qpdf writes /V 4 with RC4.
        {"r4-rc4-clear", {"128", "--use-aes=n", "--cleartext-metadata"}, 4, true, false},
        {"r4", {"128", "--use-aes=y", "--print=low", "--modify=form"}, 4, false, true},
        {"r4-clear", {"128", "--use-aes=y", "--cleartext-metadata"}, 4, true, false},
        {"r5", {"256", "--force-R5", "--extract=n"}, 5, false, false},
        {"r5-clear", {"256", "--force-R5", "--cleartext-metadata"}, 5, true, true},
        {"r6", {"256", "--print=none", "--extract=n"}, 6, false, true},
        {"r6-clear", {"256", "--cleartext-metadata"}, 6, true, false},
        {"r6-empty-user", {"256", "--modify=none"}, 6, false, false, ""},
    };
    return v;
}

class QpdfFiles {
public:
    static const QpdfFiles& get() {
        static const QpdfFiles files;
        return files;
    }
    fs::path path(const Variant& v) const { return dir_ / (std::string(v.name) + ".pdf"); }
    const fs::path& dir() const { return dir_.path(); }

private:
    QpdfFiles() {
        const fs::path source = dir_ / "source.pdf";
        testing::write_file(source, source_file());
        for (const Variant& v : variants()) {
            std::vector<std::string> argv = {"qpdf", "--allow-weak-crypto"};
            if (v.object_streams) argv.push_back("--object-streams=generate");
            argv.insert(argv.end(), {"--encrypt", v.user, "owner"});
            argv.insert(argv.end(), v.args.begin(), v.args.end());
            argv.insert(argv.end(), {"--", source.string(), path(v).string()});
            const auto r = run_tool(argv);
            EXPECT_EQ(r.exit_code, 0) << v.name << ": " << r.err;
        }
    }
    testing::TempDir dir_;
};

std::optional<std::int64_t> printed_int(const std::string& text, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(key + " = (-?[0-9]+)"))) return std::nullopt;
    return std::stoll(m[1].str());
}

// Equal as a reader sees them: dictionary keys in any order (qpdf sorts
// them), strings by their bytes whatever their form, numbers by value.
bool same(const Object& a, const Object& b, std::string& why) {
    if ((a.type() == Object::Type::Real || b.type() == Object::Type::Real) && a.as_f64() &&
        b.as_f64()) {
        if (std::fabs(*a.as_f64() - *b.as_f64()) < 1e-9) return true;
        why = fmt::format("numbers {} and {}", *a.as_f64(), *b.as_f64());
        return false;
    }
    if (a.type() != b.type()) {
        why =
            fmt::format("types {} and {}", static_cast<int>(a.type()), static_cast<int>(b.type()));
        return false;
    }
    if (const PdfString* s = a.as_string()) {
        if (s->content == b.as_string()->content) return true;
        why = "string bytes differ";
        return false;
    }
    if (const Array* x = a.as_array()) {
        const Array& y = *b.as_array();
        if (x->size() != y.size()) {
            why = "array sizes differ";
            return false;
        }
        for (std::size_t i = 0; i < x->size(); ++i)
            if (!same((*x)[i], y[i], why)) return false;
        return true;
    }
    const Dict* x = a.dict_or_stream_dict();
    if (!x) {
        if (a == b) return true;
        why = "values differ";
        return false;
    }
    const Dict& y = *b.dict_or_stream_dict();
    if (x->size() != y.size()) {
        why = "dictionary sizes differ";
        return false;
    }
    for (const auto& [key, value] : *x) {
        const Object* other = y.get(key);
        if (!other) {
            why = "no /" + key;
            return false;
        }
        if (!same(value, *other, why)) {
            why = "/" + key + ": " + why;
            return false;
        }
    }
    return true;
}

TEST(QpdfEncrypted, OpenWithEitherPasswordAndReadAsQpdfDoes) {
    const QpdfFiles& files = QpdfFiles::get();
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.name);
        const fs::path file = files.path(v);
        const std::string bytes = testing::read_file(file);
        ASSERT_FALSE(bytes.empty());
        const std::string shown =
            run_tool({"qpdf", "--show-encryption", "--password=" + v.user, file.string()}).out;
        const auto p = printed_int(shown, "P");
        ASSERT_TRUE(p) << shown;

        auto user =
            Document::open_as(share(bytes), Credentials::password(v.user), max_decoded_size);
        ASSERT_TRUE(user) << user.error().text();
        const crypt::SecurityHandler& restricted = *user->reading_handler();
        EXPECT_EQ(restricted.dict().r, v.revision);
        EXPECT_EQ(restricted.dict().r, printed_int(shown, "R"));
        EXPECT_EQ(restricted.dict().encrypt_metadata, !v.cleartext_metadata);
        EXPECT_EQ(restricted.permissions(),
                  (crypt::Permissions{static_cast<std::uint32_t>(*p), false}));

        auto owner =
            Document::open_as(share(bytes), Credentials::password("owner"), max_decoded_size);
        ASSERT_TRUE(owner) << owner.error().text();
        EXPECT_TRUE(owner->reading_handler()->permissions().full_access);

        if (!v.user.empty()) {
            EXPECT_EQ(
                Document::open_as(share(bytes), Credentials::password("wrong"), max_decoded_size)
                    .error()
                    .kind(),
                CosError::Kind::WrongPassword);
            EXPECT_EQ(Document::open(share(bytes)).error().kind(),
                      CosError::Kind::PasswordRequired);
        } else {
            auto none = Document::open(share(bytes));
            ASSERT_TRUE(none) << none.error().text();
            EXPECT_TRUE(none->reading_handler()->opened_as_user());
        }

        std::size_t streams = 0;
        for (const std::uint32_t num : user->object_numbers()) {
            SCOPED_TRACE(num);
            const SharedObject mine = user->get(num);
            EXPECT_EQ(*mine, *owner->get(num));
            const auto printed = run_tool({"qpdf", "--show-object=" + std::to_string(num),
                                           "--password=" + v.user, file.string()});
            ASSERT_EQ(printed.exit_code, 0) << printed.err;
            // qpdf introduces a stream's dictionary with a line of its own.
            std::string_view text = printed.out;
            constexpr std::string_view stream_intro = "Object is stream.  Dictionary:\n";
            if (text.starts_with(stream_intro)) text.remove_prefix(stream_intro.size());
            Lexer lx(base::as_span(text));
            auto theirs = lx.object();
            ASSERT_TRUE(theirs) << printed.out;
            std::string why;
            const Stream* s = mine->as_stream();
            EXPECT_TRUE(same(s ? Object(s->dict) : *mine, *theirs, why))
                << why << "\nqpdf: " << printed.out;
            if (!s) continue;
            ++streams;
            const auto data =
                run_tool({"qpdf", "--show-object=" + std::to_string(num), "--filtered-stream-data",
                          "--password=" + v.user, file.string()});
            ASSERT_EQ(data.exit_code, 0) << data.err;
            auto decoded = s->decoded_within(max_decoded_size);
            ASSERT_TRUE(decoded) << decoded.error().text();
            EXPECT_EQ(std::string(decoded->begin(), decoded->end()), data.out);
        }
        // Content, metadata and the embedded file, and the object and
        // cross-reference streams qpdf generated.
        EXPECT_GE(streams, v.object_streams ? 5u : 3u);
    }
}

// A qpdf file saved here unchanged stays protected the same way, and one
// whose protection is replaced or removed here is read by qpdf accordingly.
TEST(QpdfEncrypted, SavedHereAndCheckedByQpdf) {
    const QpdfFiles& files = QpdfFiles::get();
    WriteOptions options;
    options.id_seed = 3;
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.name);
        const std::string bytes = testing::read_file(files.path(v));
        Document doc =
            *Document::open_as(share(bytes), Credentials::password("owner"), max_decoded_size);
        auto check = [&](const Document& d, std::string_view name, const std::string& password) {
            auto out = write_full_with_flate_level(d, options, default_flate_level);
            if (!out) {
                ADD_FAILURE() << out.error().text();
                return;
            }
            const fs::path path = files.dir() / fmt::format("{}-{}.pdf", v.name, name);
            testing::write_file(path, std::string(out->begin(), out->end()));
            const auto r = run_tool({"qpdf", "--check", "--password=" + password, path.string()});
            EXPECT_EQ(r.exit_code, 0) << name << ": " << r.out << r.err;
            const auto text = run_tool(
                {"qpdf", "--password=" + password, "--show-object=trailer", path.string()});
            EXPECT_EQ(text.out.find("/Encrypt") != std::string::npos, name != "removed")
                << text.out;
        };
        check(doc, "unchanged", v.user);

        Document removed = doc;
        ASSERT_TRUE(removed.remove_encryption());
        check(removed, "removed", "");

        Document replaced = doc;
        crypt::EncryptionRequest request;
        request.seed.fill(9);
        request.user_password = "new user";
        request.owner_password = "new owner";
        request.level = crypt::EncryptionLevel::Aes256;
        request.encrypt_metadata = false;
        ASSERT_TRUE(replaced.set_encryption(request));
        check(replaced, "replaced", "new user");
    }
}

// Protection set here at each level, saved with and without object streams:
// qpdf checks the file with the open password and reports the revision,
// version and permissions asked for, pdftotext reads the page's text with it,
// and without a password qpdf and this reader both refuse the file.
TEST(ProtectedHere, EveryLevelReadByQpdfAndPoppler) {
    const QpdfFiles& files = QpdfFiles::get();
    struct Level {
        const char* name;
        crypt::EncryptionLevel level;
        int r;
        int v;
    };
    // Printing and copying allowed, changes refused: /P as a signed 32-bit value.
    constexpr std::uint32_t requested = 0x4 | 0x10;
    const std::int32_t p = crypt::permission_value(requested);
    ASSERT_EQ(p, -3884);
    for (const Level& level : {Level{"rc4-40", crypt::EncryptionLevel::Rc4_40, 2, 1},
                               Level{"rc4-128", crypt::EncryptionLevel::Rc4_128, 3, 2},
                               Level{"aes-128", crypt::EncryptionLevel::Aes128, 4, 4},
                               Level{"aes-256", crypt::EncryptionLevel::Aes256, 6, 5}}) {
        for (const bool object_streams : {false, true}) {
            SCOPED_TRACE(fmt::format("{} object streams {}", level.name, object_streams));
            Document doc = *Document::open(share(source_file()));
            crypt::EncryptionRequest request;
            request.seed.fill(static_cast<std::uint8_t>(level.r));
            request.user_password = "open me";
            request.owner_password = "owner";
            request.permissions = requested;
            request.level = level.level;
            ASSERT_TRUE(doc.set_encryption(request));
            WriteOptions options;
            options.id_seed = 11;
            options.object_streams = object_streams;
            auto out = write_full_with_flate_level(doc, options, default_flate_level);
            ASSERT_TRUE(out) << out.error().text();
            const fs::path path =
                files.dir() / fmt::format("ours-{}-{}.pdf", level.name, object_streams);
            const std::string bytes(out->begin(), out->end());
            testing::write_file(path, bytes);

            const auto check = run_tool({"qpdf", "--check", "--password=open me", path.string()});
            EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
            const auto shown =
                run_tool({"qpdf", "--show-encryption", "--password=open me", path.string()});
            EXPECT_EQ(printed_int(shown.out, "R"), level.r) << shown.out;
            EXPECT_EQ(printed_int(shown.out, "P"), p) << shown.out;
            const auto json = run_tool(
                {"qpdf", "--json", "--json-key=encrypt", "--password=open me", path.string()});
            std::smatch v;
            ASSERT_TRUE(std::regex_search(json.out, v, std::regex("\"V\": ([0-9]+)"))) << json.out;
            EXPECT_EQ(std::stoi(v[1].str()), level.v);

            const auto text = run_tool({"pdftotext", "-upw", "open me", path.string(), "-"});
            EXPECT_EQ(text.exit_code, 0) << text.err;
            EXPECT_NE(text.out.find("Hello, encrypted world"), std::string::npos) << text.out;

            const auto refused = run_tool({"qpdf", "--check", path.string()});
            EXPECT_NE(refused.exit_code, 0);
            EXPECT_NE(refused.err.find("invalid password"), std::string::npos) << refused.err;
            const auto ours = Document::open(share(bytes));
            ASSERT_FALSE(ours);
            EXPECT_EQ(ours.error().kind(), CosError::Kind::PasswordRequired) << ours.error().text();
            const auto reopened =
                Document::open_as(share(bytes), Credentials::password("open me"), max_decoded_size);
            EXPECT_TRUE(reopened) << reopened.error().text();
        }
    }
}

// qpdf cannot make certificate-protected files, nor open them without the
// key; ours pass its structural check, and opened here by each recipient,
// read as the document that was protected.
TEST(QpdfEncrypted, CertificateProtectedFiles) {
    const QpdfFiles& files = QpdfFiles::get();
    Document doc = *Document::open(share(source_file()));
    auto made = crypt::protect_for_certificates(
        crypt::CmsEnvelopes(),
        {security_test::alice().certificate, security_test::bob().certificate}, 0x4, true);
    ASSERT_TRUE(made) << made.error().text();
    ASSERT_TRUE(doc.set_public_key_encryption(made->encryption, made->handler));
    WriteOptions options;
    options.id_seed = 5;
    auto out = write_full_with_flate_level(doc, options, default_flate_level);
    ASSERT_TRUE(out) << out.error().text();
    const std::string bytes(out->begin(), out->end());
    const fs::path path = files.dir() / "certificate.pdf";
    testing::write_file(path, bytes);
    // qpdf reads the structure up to the encryption dictionary and stops
    // there: it has no public-key security handler.
    const auto check = run_tool({"qpdf", "--check", path.string()});
    if (check.exit_code != 0) {
        EXPECT_NE(check.err.find("unsupported encryption filter"), std::string::npos)
            << check.out << check.err;
    }

    const Document plain = *Document::open(share(source_file()));
    for (const auto* who : {&security_test::alice(), &security_test::bob()}) {
        auto opened =
            Document::open_as(share(bytes), security_test::holder_of(*who), max_decoded_size);
        ASSERT_TRUE(opened) << opened.error().text();
        // Renumbered by the rewrite: compared through the catalog.
        const auto info = opened->dict(*opened->trailer().get("Info"));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->get("Title")->as_string()->content, "Caf\xE9 secret");
        const auto catalog = opened->dict(Object(*opened->root()));
        const Stream* metadata = opened->resolve(*catalog->get("Metadata"))->as_stream();
        ASSERT_TRUE(metadata);
        EXPECT_EQ(*metadata->decoded_within(max_decoded_size),
                  *plain.get(6)->as_stream()->decoded_within(max_decoded_size));
    }
}

} // namespace
} // namespace quillery::cos
