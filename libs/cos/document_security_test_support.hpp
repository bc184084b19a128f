// Test helpers of certificate protection: throw-away identities and the
// credentials of their holders.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

#include "cos/document.hpp"
#include "crypt/envelope.hpp"
#include "testing/certificates.hpp"

namespace quillery::cos::security_test {

using testing::Identity;
using testing::make_identity;

inline const Identity& alice() {
    static const Identity id = make_identity("Alice", 1);
    return id;
}
inline const Identity& bob() {
    static const Identity id = make_identity("Bob", 2);
    return id;
}

inline Credentials holder_of(const Identity& who) {
    return Credentials::certificate([&who](const crypt::PublicKeyEncryption& params)
                                        -> crypt::CryptResult<crypt::SecurityHandler> {
        auto holder =
            crypt::CmsEnvelopes::for_holder(base::as_span(who.certificate), base::as_span(who.key));
        if (!holder) return std::unexpected(crypt::CryptError::malformed(holder.error().text()));
        auto handler = crypt::open_as_recipient(*holder, params);
        if (!handler) return std::unexpected(crypt::CryptError::malformed(handler.error().text()));
        return std::move(*handler);
    });
}

} // namespace quillery::cos::security_test
