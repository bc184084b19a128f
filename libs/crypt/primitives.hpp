// The cryptographic primitives the security handlers build on: MD5 and the
// SHA-2 digests (OpenSSL), and the operating system's random source.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "base/bytes.hpp"
#include "crypt/error.hpp"

namespace quillery::crypt {

using base::ByteSpan;
using base::ByteVector;

using Md5Digest = std::array<std::uint8_t, 16>;
using Sha256Digest = std::array<std::uint8_t, 32>;

// Digests over the concatenation of the parts, in order.
Md5Digest md5(std::initializer_list<ByteSpan> parts);
Sha256Digest sha256(std::initializer_list<ByteSpan> parts);
// SHA-256 (32 bytes), SHA-384 (48) or SHA-512 (64) by `bits`.
ByteVector sha2(int bits, ByteSpan data);

// Fills `out` from the operating system's random source (getrandom), or says
// why it could not.
CryptResult<void> random_bytes(std::span<std::uint8_t> out);

namespace detail {
// An OpenSSL call that cannot fail on valid arguments failed: only an
// allocation failure gets here, which ends the process as it does everywhere.
[[noreturn]] void openssl_failure(const char* what);
} // namespace detail

} // namespace quillery::crypt
