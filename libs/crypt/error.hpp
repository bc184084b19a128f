// CryptError: the error of the security component, with the text the user
// reads.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace quillery::crypt {

class CryptError {
public:
    // In the order of the variants.
    enum class Kind : std::uint8_t {
        Password,
        Unsupported,
        Malformed,
        // The operating system's random source failed: no key material can be
        // drawn for new encryption.
        RandomUnavailable,
    };

    static CryptError password() { return {Kind::Password, {}}; }
    static CryptError unsupported(std::string detail) {
        return {Kind::Unsupported, std::move(detail)};
    }
    static CryptError malformed(std::string detail) { return {Kind::Malformed, std::move(detail)}; }
    static CryptError random_unavailable(std::string detail) {
        return {Kind::RandomUnavailable, std::move(detail)};
    }

    Kind kind() const { return kind_; }
    // The detail text of Unsupported, Malformed and RandomUnavailable.
    const std::string& detail() const { return detail_; }

    // The display text.
    std::string text() const;

    bool operator==(const CryptError&) const = default;

private:
    CryptError(Kind kind, std::string detail)
        : kind_(kind)
        , detail_(std::move(detail)) {}

    Kind kind_;
    std::string detail_;
};

template <class T>
using CryptResult = std::expected<T, CryptError>;

} // namespace quillery::crypt
