#include "crypt/envelope.hpp"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>

#include "crypt/create.hpp"
#include "crypt/primitives.hpp"

namespace quillery::crypt {

namespace {

struct Free {
    void operator()(X509* p) const { X509_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
    void operator()(STACK_OF(X509) * p) const { sk_X509_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

std::unexpected<EnvelopeError> fail(std::string message) {
    return std::unexpected(EnvelopeError{std::move(message)});
}

bool is_pem(ByteSpan bytes) {
    static constexpr std::string_view begin = "-----BEGIN ";
    return bytes.size() >= begin.size() && std::equal(begin.begin(), begin.end(), bytes.begin());
}

Owned<BIO> memory_bio(ByteSpan bytes) {
    return Owned<BIO>(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

Owned<X509> load_certificate(ByteSpan bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
    if (is_pem(bytes)) {
        auto bio = memory_bio(bytes);
        return Owned<X509>(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    }
    const unsigned char* p = bytes.data();
    Owned<X509> cert(d2i_X509(nullptr, &p, static_cast<long>(bytes.size())));
    if (cert && p != bytes.data() + bytes.size()) return nullptr;
    return cert;
}

Owned<EVP_PKEY> load_private_key(ByteSpan bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
    if (is_pem(bytes)) {
        auto bio = memory_bio(bytes);
        return Owned<EVP_PKEY>(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                                   : nullptr);
    }
    const unsigned char* p = bytes.data();
    return Owned<EVP_PKEY>(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(bytes.size())));
}

// The bytes written into a memory BIO.
ByteVector drain(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    if (size <= 0 || !data) return {};
    return ByteVector(data, data + size);
}

} // namespace

std::array<std::uint8_t, 24> EnvelopeContent::payload() const {
    std::array<std::uint8_t, 24> out{};
    std::copy(seed.begin(), seed.end(), out.begin());
    for (int i = 0; i < 4; ++i)
        out[envelope_seed_size + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(permissions >> (24 - 8 * i));
    return out;
}

std::optional<EnvelopeContent> EnvelopeContent::from_payload(ByteSpan payload) {
    if (payload.size() != 24) return std::nullopt;
    EnvelopeContent out;
    std::copy_n(payload.begin(), envelope_seed_size, out.seed.begin());
    for (std::size_t i = 0; i < 4; ++i)
        out.permissions = out.permissions << 8 | payload[envelope_seed_size + i];
    return out;
}

ByteVector public_key_file_key(const EnvelopeSeed& seed, const PublicKeyEncryption& encryption) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx, seed.data(), seed.size()) != 1)
        detail::openssl_failure("EVP_DigestInit_ex");
    for (const std::string& envelope : encryption.recipients)
        if (EVP_DigestUpdate(ctx, envelope.data(), envelope.size()) != 1)
            detail::openssl_failure("EVP_DigestUpdate");
    static constexpr std::uint8_t clear_metadata[] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (!encryption.encrypt_metadata && EVP_DigestUpdate(ctx, clear_metadata, 4) != 1)
        detail::openssl_failure("EVP_DigestUpdate");
    ByteVector key(32);
    unsigned int written = 0;
    if (EVP_DigestFinal_ex(ctx, key.data(), &written) != 1)
        detail::openssl_failure("EVP_DigestFinal_ex");
    EVP_MD_CTX_free(ctx);
    return key;
}

struct CmsEnvelopes::Holder {
    Owned<X509> certificate;
    Owned<EVP_PKEY> key;
};

CmsEnvelopes::CmsEnvelopes() = default;
CmsEnvelopes::~CmsEnvelopes() = default;
CmsEnvelopes::CmsEnvelopes(CmsEnvelopes&&) noexcept = default;
CmsEnvelopes& CmsEnvelopes::operator=(CmsEnvelopes&&) noexcept = default;

std::expected<CmsEnvelopes, EnvelopeError> CmsEnvelopes::for_holder(ByteSpan certificate,
                                                                    ByteSpan private_key) {
    auto holder = std::make_unique<Holder>();
    holder->certificate = load_certificate(certificate);
    if (!holder->certificate) return fail("the certificate could not be read");
    holder->key = load_private_key(private_key);
    if (!holder->key) return fail("the private key could not be read");
    if (X509_check_private_key(holder->certificate.get(), holder->key.get()) != 1)
        return fail("the private key does not match its certificate");
    CmsEnvelopes out;
    out.holder_ = std::move(holder);
    return out;
}

std::expected<std::string, EnvelopeError> CmsEnvelopes::seal(ByteSpan certificate,
                                                             ByteSpan payload) const {
    Owned<X509> cert = load_certificate(certificate);
    if (!cert) return fail("a recipient certificate could not be read");
    Owned<STACK_OF(X509)> stack(sk_X509_new_null());
    if (!stack || sk_X509_push(stack.get(), cert.get()) <= 0)
        detail::openssl_failure("sk_X509_push");
    Owned<BIO> in = memory_bio(payload);
    if (!in) detail::openssl_failure("BIO_new_mem_buf");
    Owned<CMS_ContentInfo> cms(CMS_encrypt(stack.get(), in.get(), EVP_aes_256_cbc(), CMS_BINARY));
    if (!cms) return fail("could not encrypt the recipient key");
    unsigned char* der = nullptr;
    const int size = i2d_CMS_ContentInfo(cms.get(), &der);
    if (size <= 0 || !der) detail::openssl_failure("i2d_CMS_ContentInfo");
    std::string out(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size));
    OPENSSL_free(der);
    return out;
}

std::expected<std::optional<ByteVector>, EnvelopeError>
CmsEnvelopes::open(ByteSpan envelope) const {
    if (!holder_) return std::optional<ByteVector>();
    const unsigned char* p = envelope.data();
    Owned<CMS_ContentInfo> cms(d2i_CMS_ContentInfo(
        nullptr, &p, static_cast<long>(std::min<std::size_t>(envelope.size(), INT32_MAX))));
    if (!cms || p != envelope.data() + envelope.size())
        return fail("a certificate recipient envelope could not be read");
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_enveloped)
        return fail("recipient must contain CMS EnvelopedData");
    STACK_OF(CMS_RecipientInfo)* infos = CMS_get0_RecipientInfos(cms.get());
    bool addressed = false;
    for (int i = 0; infos && i < sk_CMS_RecipientInfo_num(infos); ++i) {
        CMS_RecipientInfo* info = sk_CMS_RecipientInfo_value(infos, i);
        if (CMS_RecipientInfo_type(info) == CMS_RECIPINFO_TRANS &&
            CMS_RecipientInfo_ktri_cert_cmp(info, holder_->certificate.get()) == 0)
            addressed = true;
    }
    if (!addressed) return std::optional<ByteVector>();
    Owned<BIO> out(BIO_new(BIO_s_mem()));
    if (!out) detail::openssl_failure("BIO_new");
    if (CMS_decrypt(cms.get(), holder_->key.get(), holder_->certificate.get(), nullptr, out.get(),
                    CMS_BINARY) != 1)
        return fail("the matching recipient envelope could not be decrypted");
    return std::optional<ByteVector>(drain(out.get()));
}

std::expected<CertificateProtection, EnvelopeError>
protect_for_certificates(const Envelopes& envelopes, const std::vector<std::string>& certificates,
                         std::uint32_t permissions, bool encrypt_metadata) {
    if (certificates.empty() || certificates.size() > max_recipients)
        return fail("select 1\u2013128 certificate recipients");
    EnvelopeContent content;
    if (!random_bytes(content.seed))
        return fail(
            "secure randomness is unavailable; no certificate-protected output was created");
    content.permissions = (permissions & permission_mask) | 1u;
    const auto payload = content.payload();

    PublicKeyEncryption encryption;
    encryption.encrypt_metadata = encrypt_metadata;
    for (const std::string& certificate : certificates) {
        auto envelope = envelopes.seal(base::as_span(certificate), payload);
        if (!envelope) return std::unexpected(envelope.error());
        encryption.recipients.push_back(std::move(*envelope));
    }
    const ByteVector key = public_key_file_key(content.seed, encryption);
    auto handler = SecurityHandler::for_public_key(encryption, key, 0xFFFFFFFF, true);
    if (!handler) return fail(handler.error().text());
    return CertificateProtection{std::move(encryption), std::move(*handler)};
}

std::expected<SecurityHandler, EnvelopeError>
open_as_recipient(const Envelopes& envelopes, const PublicKeyEncryption& encryption) {
    if (auto valid = encryption.validate(); !valid) return fail(valid.error().text());
    std::optional<EnvelopeContent> found;
    for (const std::string& envelope : encryption.recipients) {
        auto payload = envelopes.open(base::as_span(envelope));
        if (!payload) return std::unexpected(payload.error());
        if (!*payload) continue;
        if (found) return fail("duplicate matching certificate recipient entries");
        found = EnvelopeContent::from_payload(**payload);
        if (!found) return fail("invalid CMS recipient payload");
    }
    if (!found)
        return fail("no recipient matches this certificate; select a matching certificate with its "
                    "private key");
    const ByteVector key = public_key_file_key(found->seed, encryption);
    auto handler = SecurityHandler::for_public_key(encryption, key, found->permissions, false);
    if (!handler) return fail(handler.error().text());
    return std::move(*handler);
}

} // namespace quillery::crypt
