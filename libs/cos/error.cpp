#include "cos/error.hpp"

#include <fmt/format.h>

namespace quillery::cos {

std::string CosError::text() const {
    switch (kind_) {
    case Kind::FastWebView: return fmt::format("fast web view: {}", message_);
    case Kind::NotPdf: return "not a PDF file (no %PDF- header)";
    case Kind::Syntax: return fmt::format("syntax error at byte {}: {}", offset_, message_);
    case Kind::Missing: return fmt::format("object {} is missing", ref_.num);
    case Kind::NotDictionary: return fmt::format("object {} is not a dictionary", ref_.display());
    case Kind::Decode: return fmt::format("stream data could not be decoded: {}", message_);
    case Kind::PasswordRequired: return "the document is protected by a password";
    case Kind::WrongPassword: return "the password is incorrect";
    case Kind::UnsupportedSecurity: return fmt::format("unsupported security: {}", message_);
    case Kind::LockPoisoned: return "internal lock poisoned";
    case Kind::Unsavable: return message_;
    case Kind::ReadOnly:
        return "this document was opened read-only with a decode limit and cannot be saved";
    }
    return "unknown error";
}

} // namespace quillery::cos
