// Certificate protection (the public-key security handler): the recipient
// envelopes of one document and their limits. Only document-level AES-256 is
// supported.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "crypt/error.hpp"

namespace quillery::crypt {

// A document is protected for at most this many recipients: each envelope
// enters the file key, and the list is read whole when the file opens.
inline constexpr std::size_t max_recipients = 128;
// No envelope is longer than this: one recipient's key transport is a few
// hundred bytes, so more is damage or an attack.
inline constexpr std::size_t max_envelope_size = 1048576;

struct PublicKeyEncryption {
    // The DER bytes of one CMS EnvelopedData per recipient, in /Recipients order.
    std::vector<std::string> recipients;
    // Whether the document's XMP metadata stream is encrypted.
    bool encrypt_metadata = true;

    // 1 to 128 recipients of 1 byte to 1 MiB each.
    CryptResult<void> validate() const;

    bool operator==(const PublicKeyEncryption&) const = default;
};

} // namespace quillery::crypt
