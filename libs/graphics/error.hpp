// GraphicsError: why a function or a colour space could not be built from
// document objects, as a message for logs and users.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include "base/result.hpp"

namespace quillery::graphics {

class GraphicsError {
public:
    explicit GraphicsError(std::string message)
        : message_(std::move(message)) {}

    const std::string& message() const { return message_; }
    // The display text.
    std::string text() const { return message_; }

    bool operator==(const GraphicsError&) const = default;

private:
    std::string message_;
};

template <class T>
using GraphicsResult = std::expected<T, GraphicsError>;

inline std::unexpected<GraphicsError> fail(std::string message) {
    return std::unexpected(GraphicsError(std::move(message)));
}

} // namespace quillery::graphics
