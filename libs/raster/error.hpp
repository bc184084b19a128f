// RasterError: why the rasterising device refused a request, as a message
// for logs and users.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace quillery::raster {

class RasterError {
public:
    explicit RasterError(std::string message)
        : message_(std::move(message)) {}

    // The display text.
    const std::string& text() const { return message_; }

    bool operator==(const RasterError&) const = default;

private:
    std::string message_;
};

template <class T>
using RasterResult = std::expected<T, RasterError>;

} // namespace quillery::raster
