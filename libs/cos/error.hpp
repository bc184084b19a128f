// CosError: the error of the object layer (parser, object store, stream
// decoding, security, writer), carrying the text the user reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "cos/objref.hpp"

namespace quillery::cos {

class CosError {
public:
    // In the order of the variants; the order is part of the error's identity.
    enum class Kind : std::uint8_t {
        FastWebView,
        NotPdf,
        Syntax,
        Missing,
        NotDictionary,
        Decode,
        PasswordRequired,
        WrongPassword,
        UnsupportedSecurity,
        LockPoisoned,
        ReadOnly,
        Unsavable,
    };

    static CosError fast_web_view(std::string text) { return {Kind::FastWebView, std::move(text)}; }
    static CosError not_pdf() { return {Kind::NotPdf, {}}; }
    static CosError syntax(std::string message, std::size_t offset) {
        CosError e{Kind::Syntax, std::move(message)};
        e.offset_ = offset;
        return e;
    }
    static CosError missing(std::uint32_t num) {
        CosError e{Kind::Missing, {}};
        e.ref_.num = num;
        return e;
    }
    static CosError not_dictionary(ObjRef ref) {
        CosError e{Kind::NotDictionary, {}};
        e.ref_ = ref;
        return e;
    }
    static CosError decode(std::string text) { return {Kind::Decode, std::move(text)}; }
    static CosError password_required() { return {Kind::PasswordRequired, {}}; }
    static CosError wrong_password() { return {Kind::WrongPassword, {}}; }
    static CosError unsupported_security(std::string text) {
        return {Kind::UnsupportedSecurity, std::move(text)};
    }
    static CosError lock_poisoned() { return {Kind::LockPoisoned, {}}; }
    static CosError read_only() { return {Kind::ReadOnly, {}}; }
    // Saving would lose or damage what the document holds; the text says why.
    static CosError unsavable(std::string text) { return {Kind::Unsavable, std::move(text)}; }

    Kind kind() const { return kind_; }
    // The payload text of FastWebView, Syntax (the message), Decode and UnsupportedSecurity.
    const std::string& message() const { return message_; }
    // The byte offset of Syntax.
    std::size_t offset() const { return offset_; }
    // The object number of Missing.
    std::uint32_t object_number() const { return ref_.num; }
    // The reference of NotDictionary.
    ObjRef reference() const { return ref_; }

    // The display text.
    std::string text() const;

    bool operator==(const CosError&) const = default;

private:
    CosError(Kind kind, std::string message)
        : kind_(kind)
        , message_(std::move(message)) {}

    Kind kind_;
    std::string message_;
    std::size_t offset_ = 0;
    ObjRef ref_{};
};

template <class T>
using CosResult = std::expected<T, CosError>;

} // namespace quillery::cos
