// The recipient envelopes of certificate protection: the seam where the
// signature code plugs in, and an implementation over OpenSSL's CMS.
//
// Each recipient gets one CMS EnvelopedData that carries a 20-byte seed
// shared by all recipients and that recipient's permission word. The file key
// is the SHA-256 of the seed and of every envelope, so whoever opens one
// envelope can derive it, and the envelopes must be written back unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "crypt/handler.hpp"
#include "crypt/vo_public_key.hpp"

namespace quillery::crypt {

inline constexpr std::size_t envelope_seed_size = 20;
using EnvelopeSeed = std::array<std::uint8_t, envelope_seed_size>;

// A failure of the envelope code, with the text the user reads.
struct EnvelopeError {
    std::string message;
    std::string text() const { return message; }
    bool operator==(const EnvelopeError&) const = default;
};

// What one envelope carries: the seed and the recipient's permission word.
struct EnvelopeContent {
    EnvelopeSeed seed{};
    std::uint32_t permissions = 0;

    // 24 bytes: the seed, then the permission word most significant byte first.
    std::array<std::uint8_t, 24> payload() const;
    // The content of a decrypted payload; nothing unless it is 24 bytes.
    static std::optional<EnvelopeContent> from_payload(ByteSpan payload);
};

// SHA-256 over the seed, every envelope in order and, when metadata stays in
// clear, FF FF FF FF: the 32-byte file key.
ByteVector public_key_file_key(const EnvelopeSeed& seed, const PublicKeyEncryption& encryption);

// The seam: sealing payloads for recipient certificates and opening the
// envelope addressed to the holder of a private key.
class Envelopes {
public:
    virtual ~Envelopes() = default;
    // A new envelope (DER) carrying the payload for the certificate (DER).
    virtual std::expected<std::string, EnvelopeError> seal(ByteSpan certificate,
                                                           ByteSpan payload) const = 0;
    // The payload when the envelope is addressed to this holder, nothing when
    // it is addressed to others, an error when it cannot be read or opened.
    virtual std::expected<std::optional<ByteVector>, EnvelopeError>
    open(ByteSpan envelope) const = 0;
};

// Envelopes over OpenSSL's CMS: AES-256-CBC content, RSA key transport to
// recipients named by issuer and serial number.
class CmsEnvelopes final : public Envelopes {
public:
    // Can seal; opens nothing (no holder).
    CmsEnvelopes();
    ~CmsEnvelopes() override;
    CmsEnvelopes(CmsEnvelopes&&) noexcept;
    CmsEnvelopes& operator=(CmsEnvelopes&&) noexcept;

    // The holder's certificate and private key, each DER or PEM.
    static std::expected<CmsEnvelopes, EnvelopeError> for_holder(ByteSpan certificate,
                                                                 ByteSpan private_key);

    std::expected<std::string, EnvelopeError> seal(ByteSpan certificate,
                                                   ByteSpan payload) const override;
    std::expected<std::optional<ByteVector>, EnvelopeError> open(ByteSpan envelope) const override;

private:
    struct Holder;
    std::unique_ptr<Holder> holder_;
};

// New certificate protection: a fresh seed from the operating system's random
// source, one envelope per certificate carrying its permission word (the
// requested bits under the permission mask, with bit 1 set), and the handler
// with full access for the document being protected.
struct CertificateProtection {
    PublicKeyEncryption encryption;
    SecurityHandler handler;
};
std::expected<CertificateProtection, EnvelopeError>
protect_for_certificates(const Envelopes& envelopes, const std::vector<std::string>& certificates,
                         std::uint32_t permissions, bool encrypt_metadata);

// The handler of a recipient: opens the one envelope addressed to the holder
// and derives the file key; the permissions are those of that envelope.
std::expected<SecurityHandler, EnvelopeError>
open_as_recipient(const Envelopes& envelopes, const PublicKeyEncryption& encryption);

} // namespace quillery::crypt
