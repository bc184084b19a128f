#include "crypt/vo_public_key.hpp"

#include "base/result.hpp"
#include "crypt/handler.hpp"

namespace quillery::crypt {

namespace {
// The one crypt filter of certificate protection.
constexpr std::string_view default_filter = "DefaultCryptFilter";
} // namespace

CryptResult<void> PublicKeyEncryption::validate() const {
    if (recipients.empty() || recipients.size() > max_recipients)
        return std::unexpected(
            CryptError::malformed("certificate protection requires 1\u2013128 recipients"));
    for (const std::string& envelope : recipients)
        if (envelope.empty() || envelope.size() > max_envelope_size)
            return std::unexpected(CryptError::malformed(
                "a certificate recipient envelope is empty or exceeds 1 MiB"));
    return {};
}

CryptResult<SecurityHandler> SecurityHandler::for_public_key(const PublicKeyEncryption& encryption,
                                                             ByteSpan file_key, std::uint32_t bits,
                                                             bool owner) {
    QTRY_VOID(encryption.validate());
    EncryptDict dict;
    dict.filter = "Adobe.PubSec";
    dict.v = 5;
    dict.r = 0;
    dict.length = 256;
    dict.crypt_filters = {{std::string(default_filter), Method::AesV3}};
    dict.stream_filter = dict.string_filter = dict.embedded_filter = std::string(default_filter);
    dict.p = static_cast<std::int32_t>(bits);
    dict.encrypt_metadata = encryption.encrypt_metadata;
    return SecurityHandler(std::move(dict), ByteVector(file_key.begin(), file_key.end()),
                           std::nullopt, !owner);
}

} // namespace quillery::crypt
