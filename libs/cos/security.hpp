// Encryption of whole objects: the walk that decrypts every object as it is
// loaded and encrypts it as it is written, with the exemptions of signature
// /Contents, cross-reference streams and metadata left in clear; and the
// readers of the Encrypt dictionary that need references resolved.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cos/error.hpp"
#include "cos/object.hpp"
#include "crypt/handler.hpp"
#include "crypt/vo_public_key.hpp"

namespace quillery::cos::security {

// Walk modes. The encrypting modes are the document's active writing slot + 1.
inline constexpr std::uint8_t decrypt = 0;
// Writing a file back under the encryption it was opened with.
inline constexpr std::uint8_t encrypt_reading = 1;
// Writing under encryption newly set on the document: a stream's own /Crypt
// filter that the new /CF does not define is dropped.
inline constexpr std::uint8_t encrypt_new = 2;

// The object with every string and stream inside it decrypted (mode 0) or
// encrypted (modes 1 and 2) with the keys of the indirect object `num`
// `generation`. Returns a new object of the same shape; never fails.
Object walk(const Object& object, const crypt::SecurityHandler& handler, std::uint32_t num,
            std::uint16_t generation, std::uint8_t mode);

// Whether a dictionary is a signature dictionary, whose /Contents string is
// never encrypted.
bool is_signature_dict(const Dict& dict);

// The name of a stream's own crypt filter ("Identity" when its decode
// parameters name none), or nothing when /Filter holds no /Crypt.
std::optional<std::string> crypt_filter_name(const Dict& stream_dict);

// Looks up the object an indirect reference points to; null (or a Null
// object) when it cannot be loaded. The object store passes its own lookup.
using Resolve = std::function<SharedObject(ObjRef)>;

// The bytes of the string under the key (a reference resolved); empty for
// anything else.
std::string bytes_of(const Resolve& resolve, const Dict& dict, std::string_view key);

// Reads and checks the Encrypt dictionary of a certificate-protected file:
// only document-level AES-256 (/SubFilter /adbe.pkcs7.s5, /V 5, AESV3) is
// accepted. Refusals are the unsupported-security error.
CosResult<crypt::PublicKeyEncryption> public_key_params(const Resolve& resolve,
                                                        const Dict& encrypt);

} // namespace quillery::cos::security
