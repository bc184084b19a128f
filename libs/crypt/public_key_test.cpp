#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "crypt/envelope.hpp"
#include "crypt/handler.hpp"
#include "crypt/vo_public_key.hpp"
#include "testing/certificates.hpp"

namespace quillery::crypt {
namespace {

TEST(PublicKeyEncryption, LimitsAtTheirBoundaries) {
    const std::string count_error =
        "malformed encryption dictionary: certificate protection requires 1\u2013128 recipients";
    const std::string size_error = "malformed encryption dictionary: a certificate recipient "
                                   "envelope is empty or exceeds 1 MiB";
    struct Case {
        const char* what;
        std::vector<std::string> recipients;
        std::string error; // empty: accepted
    };
    const Case cases[] = {
        {"none", {}, count_error},
        {"one", {"x"}, ""},
        {"128", std::vector<std::string>(max_recipients, "x"), ""},
        {"129", std::vector<std::string>(max_recipients + 1, "x"), count_error},
        {"1 MiB", {std::string(max_envelope_size, 'x')}, ""},
        {"1 MiB + 1", {std::string(max_envelope_size + 1, 'x')}, size_error},
        {"empty envelope", {"x", ""}, size_error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PublicKeyEncryption pke{c.recipients, true};
        auto valid = pke.validate();
        auto handler = SecurityHandler::for_public_key(pke, ByteVector(32, 7), 0xFFFFFFFF, true);
        if (c.error.empty()) {
            EXPECT_TRUE(valid);
            EXPECT_TRUE(handler);
        } else {
            ASSERT_FALSE(valid);
            EXPECT_EQ(valid.error().text(), c.error);
            ASSERT_FALSE(handler);
            EXPECT_EQ(handler.error().text(), c.error);
        }
    }
}

TEST(PublicKeyEncryption, HandlerFields) {
    const PublicKeyEncryption pke{{"envelope"}, false};
    const ByteVector key(32, 9);
    const SecurityHandler owner = *SecurityHandler::for_public_key(pke, key, 0xFFFFFFFF, true);
    EXPECT_EQ(owner.permissions(), (Permissions{0xFFFFFFFF, true}));
    const SecurityHandler user = *SecurityHandler::for_public_key(pke, key, 0xF3D, false);
    EXPECT_EQ(user.permissions(), (Permissions{0xF3D, false}));
    const EncryptDict& d = user.dict();
    EXPECT_EQ(d.filter, "Adobe.PubSec");
    EXPECT_EQ(d.v, 5);
    EXPECT_EQ(d.r, 0);
    EXPECT_EQ(d.length, 256);
    EXPECT_FALSE(d.encrypt_metadata);
    EXPECT_EQ(d.stream_filter, "DefaultCryptFilter");
    EXPECT_EQ(d.embedded_filter, "DefaultCryptFilter");
    EXPECT_EQ(user.methods().string, Method::AesV3);
    EXPECT_EQ(user.methods().embedded, Method::AesV3);
    EXPECT_EQ(user.file_key(), key);
    // Every object uses the file key itself.
    EXPECT_EQ(SecurityHandler::object_key(user.file_key(), user.methods().stream, 12, 0), key);
}

TEST(PublicKeyFileKey, SeedEnvelopesAndMetadataFlag) {
    EnvelopeSeed seed{};
    seed.fill(3);
    PublicKeyEncryption pke{{"a", "bc"}, true};
    const ByteVector with = public_key_file_key(seed, pke);
    EXPECT_EQ(with.size(), 32u);
    pke.encrypt_metadata = false;
    EXPECT_NE(public_key_file_key(seed, pke), with);
    pke.encrypt_metadata = true;
    pke.recipients = {"ab", "c"}; // the same bytes, split otherwise: the same key
    EXPECT_EQ(public_key_file_key(seed, pke), with);
}

// A throw-away RSA key and a self-signed certificate, DER encoded.
using testing::Identity;
using testing::make_identity;

TEST(CmsEnvelopes, ProtectAndOpenAsEachRecipient) {
    const Identity alice = make_identity("Alice", 1);
    const Identity bob = make_identity("Bob", 2);
    const Identity carol = make_identity("Carol", 3);

    auto made = protect_for_certificates(CmsEnvelopes(), {alice.certificate, bob.certificate},
                                         0x4 | 0x800, false);
    ASSERT_TRUE(made) << made.error().text();
    EXPECT_EQ(made->encryption.recipients.size(), 2u);
    EXPECT_FALSE(made->encryption.encrypt_metadata);
    EXPECT_TRUE(made->handler.permissions().full_access);

    for (const Identity* who : {&alice, &bob}) {
        auto holder =
            CmsEnvelopes::for_holder(base::as_span(who->certificate), base::as_span(who->key));
        ASSERT_TRUE(holder) << holder.error().text();
        auto opened = open_as_recipient(*holder, made->encryption);
        ASSERT_TRUE(opened) << opened.error().text();
        EXPECT_EQ(opened->file_key(), made->handler.file_key());
        EXPECT_EQ(opened->permissions(), (Permissions{0x805, false}));
    }

    auto stranger =
        CmsEnvelopes::for_holder(base::as_span(carol.certificate), base::as_span(carol.key));
    ASSERT_TRUE(stranger);
    EXPECT_EQ(open_as_recipient(*stranger, made->encryption).error().text(),
              "no recipient matches this certificate; select a matching certificate with its "
              "private key");
    EXPECT_EQ(CmsEnvelopes::for_holder(base::as_span(alice.certificate), base::as_span(bob.key))
                  .error()
                  .text(),
              "the private key does not match its certificate");

    PublicKeyEncryption damaged = made->encryption;
    damaged.recipients[0] = "not DER";
    auto holder =
        CmsEnvelopes::for_holder(base::as_span(alice.certificate), base::as_span(alice.key));
    EXPECT_FALSE(open_as_recipient(*holder, damaged));
    EXPECT_FALSE(protect_for_certificates(CmsEnvelopes(), {}, 0, true));
}

} // namespace
} // namespace quillery::crypt
