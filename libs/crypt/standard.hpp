// The building blocks of the Standard security handler's key derivation
// (revisions 2 to 4 over MD5 and RC4, revisions 5 and 6 over SHA-2 and AES),
// shared by authentication and by the creation of new encryption.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/bytes.hpp"
#include "crypt/error.hpp"
#include "crypt/handler.hpp"

namespace quillery::crypt {

// Key length in bytes of revisions 2 to 4: 5 for revision 2, else the bit
// length clamped to 40..128 and divided by 8.
std::size_t key_bytes_r4(std::int64_t r, std::int64_t length);

// The file key of a (padded) password, revisions 2 to 4.
ByteVector file_key_r4(const EncryptDict& dict, ByteSpan id0, ByteSpan password);
// The RC4 key that encrypts /O, from the owner password.
ByteVector owner_rc4_key(std::int64_t r, std::int64_t length, ByteSpan owner_password);
// The /U value a file key gives: 32 bytes.
ByteVector u_value_r4(std::int64_t r, ByteSpan id0, ByteSpan file_key);
// The file key when the password is the user password, else nothing.
std::optional<ByteVector> user_key_r4(const EncryptDict& dict, ByteSpan id0, ByteSpan password);

// The revision 5 (one SHA-256) or revision 6 (the iterated SHA-2/AES) hash of
// a password with an 8-byte salt and extra input: 32 bytes.
ByteVector hash_r6(std::int64_t r, ByteSpan password, ByteSpan salt, ByteSpan extra);
// The file key when the password matches /O (owner) or /U, nothing when it
// does not, an error when the dictionary cannot be checked.
CryptResult<std::optional<ByteVector>> key_r6(const EncryptDict& dict, ByteSpan password,
                                              bool owner);

} // namespace quillery::crypt
