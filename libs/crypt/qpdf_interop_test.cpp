// Files encrypted by qpdf open here with their user and owner passwords, give
// qpdf's file key and permissions, and their streams decrypt; and encryption
// created here opens in qpdf.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "crypt/create.hpp"
#include "crypt/handler.hpp"
#include "testing/pdf_fixture.hpp"
#include "testing/tools.hpp"

namespace quillery::crypt {
namespace {

using base::as_span;

const std::string content = "BT /F1 12 Tf 72 720 Td (Hello, encrypted world) Tj ET";

std::string unhex(std::string_view h) {
    std::string out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    return out;
}

std::string tohex(std::string_view s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

// The few values of qpdf's printed dictionaries that the tests need.
std::string hex_of(const std::string& text, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(key + " <([0-9a-fA-F]*)>"))) return {};
    return unhex(m[1].str());
}
std::optional<std::int64_t> int_of(const std::string& text, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(key + " (-?[0-9]+)"))) return std::nullopt;
    return std::stoll(m[1].str());
}
std::string name_of(const std::string& text, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(key + " /([A-Za-z0-9.]+)"))) return {};
    return m[1].str();
}

// Splits "<< /CF << ... >> ... >>" into the /CF part and the rest.
std::pair<std::string, std::string> split_cf(const std::string& text) {
    const std::size_t at = text.find("/CF <<");
    if (at == std::string::npos) return {{}, text};
    int depth = 0;
    std::size_t i = at + 4;
    for (; i + 1 < text.size(); ++i) {
        if (text.compare(i, 2, "<<") == 0)
            ++depth, ++i;
        else if (text.compare(i, 2, ">>") == 0 && --depth == 0)
            break;
    }
    return {text.substr(at, i + 2 - at), text.substr(0, at) + text.substr(i + 2)};
}

EncryptDict encrypt_dict_from(const std::string& printed) {
    const auto [cf, rest] = split_cf(printed);
    EncryptDict d;
    d.filter = name_of(rest, "/Filter");
    d.o = hex_of(rest, "/O");
    d.u = hex_of(rest, "/U");
    d.oe = hex_of(rest, "/OE");
    d.ue = hex_of(rest, "/UE");
    d.perms = hex_of(rest, "/Perms");
    d.v = int_of(rest, "/V").value_or(0);
    d.r = int_of(rest, "/R").value_or(0);
    d.p = static_cast<std::int32_t>(int_of(rest, "/P").value_or(-1));
    if (rest.find("/EncryptMetadata false") != std::string::npos) d.encrypt_metadata = false;
    if (!cf.empty()) {
        std::smatch m;
        if (std::regex_search(cf, m, std::regex("/CF << /([A-Za-z0-9]+) <<")))
            d.crypt_filters = {{m[1].str(), method_from_cfm(name_of(cf, "/CFM"))}};
    }
    if (auto s = name_of(rest, "/StmF"); !s.empty()) d.stream_filter = s;
    if (auto s = name_of(rest, "/StrF"); !s.empty()) d.string_filter = s;
    // The key length as the document store fills it.
    if (d.v >= 5)
        d.length = 256;
    else if (d.v == 4)
        d.length = 128;
    else
        d.length = int_of(rest, "/Length").value_or(40);
    return d;
}

struct QpdfFile {
    EncryptDict dict;
    std::string id0;
    std::string bytes;
};

testing::ToolResult qpdf(std::vector<std::string> args) {
    args.insert(args.begin(), "qpdf");
    return testing::run_tool(args);
}

std::string input_pdf() {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
        .stream(4, "/Marked true", content)
        .trailer("/Root 1 0 R");
    return pdf.build();
}

// The raw (still encrypted) data of the stream marked in input_pdf(), with its
// object number.
std::optional<std::pair<std::uint32_t, std::string>> marked_stream(const std::string& file) {
    std::smatch m;
    const std::regex header("([0-9]+) 0 obj\\s*<<([^>]*/Marked true[^>]*)>>\\s*stream\r?\n");
    if (!std::regex_search(file, m, header)) return std::nullopt;
    const auto length = int_of(m[2].str(), "/Length");
    if (!length) return std::nullopt;
    const std::size_t start = static_cast<std::size_t>(m.position(0) + m.length(0));
    return std::pair{static_cast<std::uint32_t>(std::stoul(m[1].str())),
                     file.substr(start, static_cast<std::size_t>(*length))};
}

struct QpdfCase {
    const char* what;
    std::vector<std::string> encrypt; // the arguments between --encrypt U O and --
    std::int64_t r;
};

TEST(QpdfInterop, QpdfEncryptedFilesOpen) {
    if (!testing::tool_available("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    const QpdfCase cases[] = {
        {"RC4 40", {"40", "--print=n", "--modify=n", "--annotate=n"}, 2},
        {"RC4 128", {"128", "--print=low", "--modify=form", "--extract=n"}, 3},
        {"AES-128", {"128", "--use-aes=y", "--print=none", "--modify=annotate"}, 4},
        {"AES-128 clear metadata", {"128", "--use-aes=y", "--cleartext-metadata"}, 4},
        {"AES-256 R5", {"256", "--force-R5", "--modify=assembly", "--accessibility=n"}, 5},
        {"AES-256", {"256", "--print=none", "--modify=none", "--extract=n"}, 6},
    };
    testing::TempDir dir;
    testing::write_file(dir / "in.pdf", input_pdf());
    for (const QpdfCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--allow-weak-crypto",
                                         "--object-streams=disable",
                                         "--compress-streams=n",
                                         "--encrypt",
                                         "Us3r",
                                         "0wn3r"};
        args.insert(args.end(), c.encrypt.begin(), c.encrypt.end());
        args.insert(args.end(), {"--", (dir / "in.pdf").string(), (dir / "out.pdf").string()});
        const auto made = qpdf(args);
        ASSERT_TRUE(made.exit_code == 0 || made.exit_code == 3) << made.err;

        const std::string out = (dir / "out.pdf").string();
        const auto trailer = qpdf({"--password=0wn3r", "--show-object=trailer", out});
        ASSERT_EQ(trailer.exit_code, 0) << trailer.err;
        const auto encrypt_num = int_of(trailer.out, "/Encrypt");
        ASSERT_TRUE(encrypt_num);
        std::smatch id;
        ASSERT_TRUE(std::regex_search(trailer.out, id, std::regex("/ID \\[ <([0-9a-fA-F]*)>")));
        const std::string id0 = unhex(id[1].str());
        const auto shown =
            qpdf({"--password=0wn3r", "--show-object=" + std::to_string(*encrypt_num), out});
        ASSERT_EQ(shown.exit_code, 0) << shown.err;
        const EncryptDict dict = encrypt_dict_from(shown.out);
        ASSERT_EQ(dict.r, c.r) << shown.out;

        const auto key_line =
            qpdf({"--password=0wn3r", "--show-encryption-key", "--show-encryption", out});
        std::smatch key;
        ASSERT_TRUE(
            std::regex_search(key_line.out, key, std::regex("Encryption key = ([0-9a-f]+)")));
        const auto shown_p = int_of(key_line.out, "P =");
        ASSERT_TRUE(shown_p);

        auto user = SecurityHandler::open(dict, as_span(id0), "Us3r");
        ASSERT_TRUE(user) << user.error().text();
        EXPECT_TRUE(user->opened_as_user());
        EXPECT_EQ(tohex(base::as_chars(user->file_key())), key[1].str());
        EXPECT_EQ(user->permissions(), (Permissions{static_cast<std::uint32_t>(*shown_p), false}));

        auto owner = SecurityHandler::open(dict, as_span(id0), "0wn3r");
        ASSERT_TRUE(owner) << owner.error().text();
        EXPECT_FALSE(owner->opened_as_user());
        EXPECT_EQ(owner->file_key(), user->file_key());
        EXPECT_TRUE(owner->permissions().full_access);
        if (c.r <= 4) {
            EXPECT_EQ(owner->user_password(), std::optional<std::string>("Us3r"));
        }
        EXPECT_EQ(SecurityHandler::open(dict, as_span(id0), "nope").error(),
                  CryptError::password());

        // Each allowed/not allowed line of qpdf agrees with the bits (R3 on).
        if (c.r >= 3) {
            const std::uint32_t bits = user->permissions().bits;
            const auto bit = [bits](int n) { return (bits >> (n - 1) & 1) != 0; };
            const std::pair<const char*, bool> lines[] = {
                {"print low resolution", bit(3)},
                {"print high resolution", bit(3) && bit(12)},
                {"modify document assembly", bit(11)},
                {"modify forms", bit(9)},
                {"modify annotations", bit(6)},
                {"modify other", bit(4)},
                {"extract for accessibility", bit(10)},
                {"extract for any purpose", bit(5)},
            };
            const auto shown_user = qpdf({"--password=Us3r", "--show-encryption", out});
            for (const auto& [label, allowed] : lines)
                EXPECT_NE(shown_user.out.find(std::string(label) + ": " +
                                              (allowed ? "allowed" : "not allowed")),
                          std::string::npos)
                    << label;
        }

        // The content stream decrypts to what went in.
        const std::string file = testing::read_file(out);
        const auto stream = marked_stream(file);
        ASSERT_TRUE(stream);
        const Method method = dict.v < 4 ? Method::Rc4 : user->methods().stream;
        const ByteVector plain = SecurityHandler::apply(user->file_key(), method, stream->first, 0,
                                                        as_span(stream->second), false);
        EXPECT_EQ(base::as_chars(plain), content);
    }
}

std::string dict_text(const EncryptDict& d) {
    std::string s = "<< /Filter /Standard /V " + std::to_string(d.v) + " /R " +
                    std::to_string(d.r) + " /Length " + std::to_string(d.length) + " /O <" +
                    tohex(d.o) + "> /U <" + tohex(d.u) + "> /P " + std::to_string(d.p);
    if (d.v >= 4) {
        const bool v5 = d.v >= 5;
        s += std::string(" /CF << /StdCF << /Type /CryptFilter /CFM /") + (v5 ? "AESV3" : "AESV2") +
             " /Length " + (v5 ? "32" : "16") +
             " /AuthEvent /DocOpen >> >> /StmF /StdCF /StrF /StdCF";
        if (!d.encrypt_metadata) s += " /EncryptMetadata false";
    }
    if (d.v >= 5)
        s += " /OE <" + tohex(d.oe) + "> /UE <" + tohex(d.ue) + "> /Perms <" + tohex(d.perms) + ">";
    return s + " >>";
}

TEST(QpdfInterop, CreatedEncryptionOpensInQpdf) {
    if (!testing::tool_available("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    const std::string id0 = "0123456789abcdef";
    const std::string title = "A title in clear";
    testing::TempDir dir;
    for (EncryptionLevel level : {EncryptionLevel::Rc4_40, EncryptionLevel::Rc4_128,
                                  EncryptionLevel::Aes128, EncryptionLevel::Aes256}) {
        SCOPED_TRACE(static_cast<int>(level));
        EncryptionRequest req;
        req.seed.fill(0x42);
        req.user_password = "user";
        req.owner_password = "owner";
        req.permissions = 0x4 | 0x10; // print, copy
        req.level = level;
        const SecurityHandler h = create(req, as_span(id0));
        const Method method = h.dict().v < 4 ? Method::Rc4 : h.methods().string;
        const auto enc = [&](std::uint32_t num, const std::string& s) {
            return tohex(base::as_chars(
                SecurityHandler::apply(h.file_key(), method, num, 0, as_span(s), true)));
        };
        testing::PdfFixture pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
            .object(3, "<< /Title <" + enc(3, title) + "> >>")
            .object(4, dict_text(h.dict()))
            .trailer("/Root 1 0 R /Info 3 0 R /Encrypt 4 0 R /ID [<" + tohex(id0) + "> <" +
                     tohex(id0) + ">]");
        const auto path = dir / "ours.pdf";
        testing::write_file(path, pdf.build());

        for (const char* pw : {"user", "owner"}) {
            SCOPED_TRACE(pw);
            const auto check =
                qpdf({std::string("--password=") + pw, "--show-encryption", path.string()});
            EXPECT_EQ(check.exit_code, 0) << check.err;
            EXPECT_NE(check.out.find(std::string("Supplied password is ") + pw + " password"),
                      std::string::npos)
                << check.out;
            EXPECT_NE(check.out.find("P = " + std::to_string(h.dict().p)), std::string::npos);
            const auto info =
                qpdf({std::string("--password=") + pw, "--show-object=3", path.string()});
            EXPECT_NE(info.out.find("/Title (" + title + ")"), std::string::npos)
                << info.out << info.err;
        }
        const auto wrong = qpdf({"--password=x", "--show-encryption", path.string()});
        EXPECT_NE(wrong.out.find("Incorrect password supplied"), std::string::npos);
    }
}

} // namespace
} // namespace quillery::crypt
