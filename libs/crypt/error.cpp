#include "crypt/error.hpp"

namespace quillery::crypt {

std::string CryptError::text() const {
    switch (kind_) {
    case Kind::Password: return "the password is incorrect";
    case Kind::Unsupported: return "unsupported security handler: " + detail_;
    case Kind::Malformed: return "malformed encryption dictionary: " + detail_;
    case Kind::RandomUnavailable: return "secure randomness is unavailable: " + detail_;
    }
    return "unknown security error";
}

} // namespace quillery::crypt
