// SecurityHandler: the encryption state of one open document (its Encrypt
// dictionary values, the file key and how it was authenticated), and the
// per-object encryption of strings and streams with that key.
//
// A handler is immutable once built; the document store shares it by
// reference count between threads and replaces it as a whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "crypt/error.hpp"

namespace quillery::crypt {

using base::ByteSpan;
using base::ByteVector;

// How one crypt filter encrypts, from its /CFM name.
enum class Method : std::uint8_t {
    Identity, // "None", absent or unknown: no encryption
    Rc4,      // "V2"
    AesV2,    // "AESV2": AES-128-CBC
    AesV3,    // "AESV3": AES-256-CBC
};

// The method a /CFM name stands for.
Method method_from_cfm(std::string_view cfm);

// The values of an /Encrypt dictionary. Byte fields hold the bytes of the
// string objects; names are without the slash.
struct EncryptDict {
    std::string filter;
    std::string o;
    std::string u;
    std::string oe;
    std::string ue;
    std::string perms;
    // The entries of /CF in file order, each with the method of its /CFM.
    std::vector<std::pair<std::string, Method>> crypt_filters;
    std::string stream_filter = "Identity";
    std::string string_filter = "Identity";
    std::string embedded_filter;
    std::int64_t v = 0;
    std::int64_t r = 0;
    // Key length in bits.
    std::int64_t length = 0;
    std::int32_t p = -1;
    bool encrypt_metadata = true;

    bool operator==(const EncryptDict&) const = default;
};

// The crypt filter methods of a dictionary.
class Methods {
public:
    Methods() = default;
    explicit Methods(const EncryptDict& dict);

    // The method of a crypt filter name: Identity for an empty name, for
    // "Identity" (even when /CF defines a filter of that name) and for a name
    // /CF does not define.
    Method get(std::string_view name) const;

    // From /CF; the first entry of a repeated name wins.
    const std::unordered_map<std::string, Method>& by_name() const { return by_name_; }
    Method string = Method::Identity;
    Method stream = Method::Identity;
    // /EFF's method, or /StmF's when /EFF is absent.
    Method embedded = Method::Identity;

    bool operator==(const Methods&) const = default;

private:
    std::unordered_map<std::string, Method> by_name_;
};

// The permission bits (laid out as /P) and whether everything is allowed
// anyway. An action is allowed when full_access is true or its bit is set.
struct Permissions {
    std::uint32_t bits = 0;
    bool full_access = false;
    bool operator==(const Permissions&) const = default;
};

struct PublicKeyEncryption;

class SecurityHandler {
public:
    // Assembles a handler; `methods` is built from the dictionary.
    SecurityHandler(EncryptDict dict, ByteVector file_key, std::optional<std::string> user_password,
                    bool opened_as_user);

    // Authenticates a Standard security handler with a typed password (UTF-8,
    // empty when none was typed), trying it as the owner password first.
    // id0 is the first element of the trailer's /ID (empty when there is none).
    static CryptResult<SecurityHandler> open(EncryptDict dict, ByteSpan id0,
                                             std::string_view password);

    // Lifts the restrictions of a handler opened as user: succeeds only for the
    // owner password that yields the same file key.
    CryptResult<SecurityHandler> authenticate_owner(ByteSpan id0, std::string_view password) const;

    // The permissions: /P, narrowed by an intact /Perms at revisions 5 and 6.
    Permissions permissions() const;

    // The handler of a certificate-protected document (document-level
    // AES-256) from its recipient envelopes and the 32-byte file key that the
    // certificate code derived. `owner` gives full access.
    static CryptResult<SecurityHandler> for_public_key(const PublicKeyEncryption& encryption,
                                                       ByteSpan file_key, std::uint32_t bits,
                                                       bool owner);

    // The key of one object for one method: the file key itself for AesV3,
    // else MD5 over the key, three bytes of the number, two of the generation
    // (and "sAlT" for AesV2), cut to the key length + 5, at most 16.
    static ByteVector object_key(ByteSpan file_key, Method method, std::uint32_t num,
                                 std::uint16_t generation);
    // Encrypts or decrypts one string's or stream's bytes. AES data carries a
    // 16-byte IV in front; the IV of new data is derived from the key, the
    // object and the data, so the same object always encrypts to the same
    // bytes. Never fails: short AES data decrypts to nothing, bad padding stays.
    static ByteVector apply(ByteSpan file_key, Method method, std::uint32_t num,
                            std::uint16_t generation, ByteSpan data, bool encrypt);

    const EncryptDict& dict() const { return dict_; }
    const ByteVector& file_key() const { return file_key_; }
    // The user password without padding: known when a revision 2 to 4
    // document was opened with the owner password, or for handlers created for
    // those revisions.
    const std::optional<std::string>& user_password() const { return user_password_; }
    const Methods& methods() const { return methods_; }
    // True when only the user password matched (the permissions bind).
    bool opened_as_user() const { return opened_as_user_; }

private:
    EncryptDict dict_;
    ByteVector file_key_;
    std::optional<std::string> user_password_;
    Methods methods_;
    bool opened_as_user_ = false;
};

} // namespace quillery::crypt
