// Shared immutable byte buffers.
//
// File bytes and other large immutable data are shared by reference count and
// never modified once shared, so any number of threads may read them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace quillery::base {

using ByteVector = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;
using SharedBuffer = std::shared_ptr<const ByteVector>;

inline SharedBuffer share(ByteVector bytes) {
    return std::make_shared<const ByteVector>(std::move(bytes));
}

inline ByteSpan as_span(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

inline std::string_view as_chars(ByteSpan b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

inline ByteVector to_vector(std::string_view s) {
    return ByteVector(s.begin(), s.end());
}

} // namespace quillery::base
