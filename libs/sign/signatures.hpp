// The signatures of a document as far as the engine needs them today: which
// signature fields are signed. Validating signatures (digests, certificates,
// trust, time stamps) is not built yet, so every signed field is reported as
// not validated and says so.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "cos/document.hpp"

namespace quillery::sign {

// The certificates trusted when signatures are validated.
struct TrustStore {};
using SharedTrust = std::shared_ptr<const TrustStore>;

// Digests of signed revisions kept between validations of one document.
class DigestCache {
public:
    std::mutex mutex;
};

enum class Validity : std::uint8_t { Unsigned, NotValidated };

struct SignatureInfo {
    std::string field_name;
    bool is_signed = false;
    Validity validity = Validity::Unsigned;
    // What the user reads about the signature's state.
    std::string status;
};

inline constexpr const char* NOT_VALIDATED =
    "signature validation is not available yet; the signature was not checked";

namespace pdf {
// The signature fields of the store, signed or not.
std::vector<SignatureInfo> list(const cos::Document& doc);
std::vector<SignatureInfo> list_cached(const cos::Document& doc, const base::SharedBuffer& bytes,
                                       const TrustStore& trust, DigestCache& digests);
} // namespace pdf

} // namespace quillery::sign
