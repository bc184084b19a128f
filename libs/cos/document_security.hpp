// The document side of encryption: reading an /Encrypt dictionary into the
// security handler's parameters, the file identifier that keys derive from,
// the encryption dictionaries that protection changes write, and the readers
// of the security module over a document.
//
// Opening with a password or a certificate goes through Document::open_as
// with Credentials; protection changes through Document::set_encryption,
// Document::set_public_key_encryption and Document::remove_encryption
// (document.hpp), which take effect on the next save.
#pragma once

#include <string>
#include <string_view>

#include "cos/document.hpp"
#include "cos/error.hpp"
#include "cos/object.hpp"
#include "crypt/handler.hpp"
#include "crypt/vo_public_key.hpp"

namespace quillery::cos {

// The parameters of an encryption dictionary. Unusable values take their
// defaults; references are followed through the document where the format
// allows them. Never fails.
crypt::EncryptDict encrypt_params(const Document& document, const Dict& encrypt);

// The first element of the trailer's /ID when it is a non-empty string
// (read direct); empty otherwise.
std::string document_id(const Dict& trailer);

// The encryption dictionary of new password protection made with `handler`.
Dict standard_encrypt_dict(const crypt::SecurityHandler& handler);

// The encryption dictionary of new certificate protection for `params`.
Dict public_key_encrypt_dict(const crypt::PublicKeyEncryption& params);

namespace security {

// security::bytes_of and security::public_key_params with references
// resolved through the document.
std::string bytes_of(const Document& document, const Dict& dict, std::string_view key);
CosResult<crypt::PublicKeyEncryption> public_key_params(const Document& document,
                                                        const Dict& encrypt);

} // namespace security

} // namespace quillery::cos
