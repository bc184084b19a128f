// FontError: the error of the fonts component, a message for users.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace quillery::fonts {

class FontError {
public:
    explicit FontError(std::string message)
        : message_(std::move(message)) {}

    const std::string& message() const { return message_; }
    // The display text.
    std::string text() const { return message_; }

    bool operator==(const FontError&) const = default;

private:
    std::string message_;
};

template <class T>
using FontResult = std::expected<T, FontError>;

} // namespace quillery::fonts
