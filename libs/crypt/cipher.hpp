// The two ciphers of the security handlers: RC4 (our own, it is tiny and
// OpenSSL 3 keeps it only in the legacy provider) and AES in CBC mode over
// OpenSSL's block function, with the padding rules the handlers need.
//
// None of these operations refuses input: every key length is accepted, data
// of any length is accepted and malformed padding is left in place.
#pragma once

#include <array>
#include <cstdint>

#include "base/bytes.hpp"

namespace quillery::crypt {

using base::ByteSpan;
using base::ByteVector;

inline constexpr std::size_t aes_block = 16;
using Iv = std::array<std::uint8_t, aes_block>;
inline constexpr Iv zero_iv{};

// data XOR the RC4 keystream of key; the same call encrypts and decrypts.
// An empty key leaves the data unchanged.
ByteVector rc4(ByteSpan key, ByteSpan data);

// CBC ciphertext of data under key and iv (the iv is not part of the result).
// With pad, PKCS#7 padding of 1 to 16 bytes is added; without, the data is
// completed with zero bytes to a whole number of blocks.
ByteVector aes_cbc_encrypt(ByteSpan key, ByteSpan iv, ByteSpan data, bool pad);
// CBC plaintext of the whole blocks of data (a trailing partial block is
// ignored). With unpad, well-formed PKCS#7 padding is removed; any other
// ending is kept as it is.
ByteVector aes_cbc_decrypt(ByteSpan key, ByteSpan iv, ByteSpan data, bool unpad);

namespace aes_cbc {

// The key schedule: AES-256 on the first 32 bytes of a key of 32 bytes or
// more; otherwise AES-128 on the first 16 bytes, a shorter key completed with
// zero bytes.
class Cipher {
public:
    explicit Cipher(ByteSpan key);

    bool is_aes256() const { return aes256_; }
    // The 16 or 32 key bytes the schedule is built on.
    ByteSpan key() const { return {key_.data(), aes256_ ? 32u : 16u}; }

    // Chains whole blocks in place; `size` is a multiple of 16.
    void encrypt_in_place(const Iv& iv, std::uint8_t* data, std::size_t size) const;
    void decrypt_in_place(const Iv& iv, std::uint8_t* data, std::size_t size) const;

private:
    std::array<std::uint8_t, 32> key_{};
    bool aes256_ = false;
};

} // namespace aes_cbc
} // namespace quillery::crypt
