// Saving an encrypted file whose trailer is damaged: the repair must keep the
// encryption dictionary, the identifier and the Info dictionary, so that every
// kind of save writes a file that opens with the same password and shows the
// same content; when it cannot, saving refuses.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "cos/document_fixtures.hpp"
#include "cos/incremental.hpp"
#include "cos/writer.hpp"
#include "cos/writer_full.hpp"
#include "crypt/create.hpp"

namespace quillery::cos {
namespace {

using crypt::EncryptionLevel;

constexpr std::string_view page_content = "BT /F1 12 Tf 72 720 Td (Hello, secret world) Tj ET";

// One page and an Info title, protected with the user password "user" and
// written with a classic cross-reference table and trailer.
std::string protected_file(EncryptionLevel level) {
    Document doc = fixtures::one_page_document(page_content);
    doc.trailer_mut().set("Info", doc.add(Dict{{"Title", Object::string("Secret title")}}));
    crypt::EncryptionRequest request;
    request.seed.fill(0x33);
    request.user_password = "user";
    request.owner_password = "owner";
    request.permissions = crypt::permission_mask;
    request.level = level;
    EXPECT_TRUE(doc.set_encryption(request));
    WriteOptions options;
    options.object_streams = false;
    options.id_seed = 5;
    auto out = write_full_with_flate_level(doc, options, default_flate_level);
    EXPECT_TRUE(out) << out.error().text();
    return out ? std::string(out->begin(), out->end()) : std::string();
}

// The file with one stray byte right after the trailer's /Root entry.
std::string with_stray_byte_after_root(std::string file, char stray) {
    const std::size_t trailer = file.rfind("trailer");
    const std::size_t root = file.find("/Root", trailer);
    const std::size_t r = file.find(" R", root) + 2;
    file.insert(r, 1, stray);
    return file;
}

struct Seen {
    std::string title, content;
    bool operator==(const Seen&) const = default;
    friend void PrintTo(const Seen& s, std::ostream* os) {
        *os << "{title=" << s.title << " content=" << s.content << "}";
    }
};

Seen seen(const Document& doc) {
    Seen s;
    if (const Object* info = doc.trailer().get("Info"))
        if (auto d = doc.dict(*info))
            if (const Object* t = d->get("Title"); t && t->as_string())
                s.title = t->as_string()->content;
    const auto catalog = doc.dict(Object(doc.root().value_or(ObjRef{0, 0})));
    if (!catalog || !catalog->get("Pages")) return s;
    const auto pages = doc.dict(*catalog->get("Pages"));
    const Object* kids_entry = pages ? pages->get("Kids") : nullptr;
    const Array* kids = kids_entry ? kids_entry->as_array() : nullptr;
    if (!kids || kids->empty()) return s;
    const auto page = doc.dict((*kids)[0]);
    if (!page || !page->get("Contents")) return s;
    if (const Stream* st = doc.resolve(*page->get("Contents"))->as_stream())
        if (auto d = st->decoded_within(max_decoded_size)) s.content.assign(d->begin(), d->end());
    return s;
}

CosResult<Document> open_with_user_password(const std::string& bytes) {
    return Document::open_as(fixtures::share(bytes), Credentials::password("user"),
                             max_decoded_size);
}

const Seen expected{"Secret title", std::string(page_content)};

struct Save {
    const char* name;
    CosResult<ByteVector> (*write)(const Document&);
};

const Save saves[] = {
    {"full rewrite",
     [](const Document& d) {
         WriteOptions o;
         o.object_streams = false;
         return write_full_with_flate_level(d, o, default_flate_level);
     }},
    {"full rewrite with object streams",
     [](const Document& d) {
         WriteOptions o;
         o.object_streams = true;
         return write_full_with_flate_level(d, o, default_flate_level);
     }},
    {"incremental update",
     [](const Document& d) {
         WriteOptions o;
         o.mod_date = pdf_date(1700000000);
         return write_incremental(d, o);
     }},
};

TEST(RepairedEncryptedFile, SavesKeepEncryptionIdentifierAndInfoAfterAStrayByteInTheTrailer) {
    for (const EncryptionLevel level :
         {EncryptionLevel::Rc4_128, EncryptionLevel::Aes128, EncryptionLevel::Aes256}) {
        const std::string sound = protected_file(level);
        for (const char stray : {'(', '[', '<', '{', ')', 'x'}) {
            SCOPED_TRACE(fmt::format("level {} stray byte {}", static_cast<int>(level), stray));
            const std::string damaged = with_stray_byte_after_root(sound, stray);
            auto doc = open_with_user_password(damaged);
            ASSERT_TRUE(doc) << doc.error().text();
            EXPECT_EQ(seen(*doc), expected);
            for (const Save& save : saves) {
                SCOPED_TRACE(save.name);
                auto bytes = save.write(*doc);
                ASSERT_TRUE(bytes) << bytes.error().text();
                const std::string written(bytes->begin(), bytes->end());
                auto again = open_with_user_password(written);
                ASSERT_TRUE(again) << again.error().text();
                EXPECT_TRUE(again->trailer().get("Encrypt"));
                EXPECT_EQ(again->trailer().get("ID") != nullptr, true);
                EXPECT_EQ(seen(*again), expected);
                // Nothing readable without the password.
                EXPECT_FALSE(Document::open(fixtures::share(written)).has_value());
            }
        }
    }
}

TEST(RepairedEncryptedFile, SavingRefusesWhenTheTrailerLostTheEncryptionDictionary) {
    auto doc = open_with_user_password(protected_file(EncryptionLevel::Aes128));
    ASSERT_TRUE(doc) << doc.error().text();
    // What a repair that kept the file's decryption but lost the trailer's
    // /Encrypt left behind.
    doc->trailer_mut().remove("Encrypt");
    for (const Save& save : saves) {
        SCOPED_TRACE(save.name);
        auto bytes = save.write(*doc);
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error().kind(), CosError::Kind::Unsavable);
        EXPECT_EQ(bytes.error().text(),
                  "the file is encrypted but its repaired trailer no longer names the encryption "
                  "dictionary; saving would leave its content unreadable");
    }
}

} // namespace
} // namespace quillery::cos
