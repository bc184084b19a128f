// Small helpers shared by the decoders and encoders of this component.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <string>
#include <utility>

#include "filters/filters.hpp"

namespace quillery::filters::detail {

// The bytes to reserve for an output estimated at `estimate` when the output
// may not pass `limit`, so a hostile stream cannot reserve beyond its limit.
inline std::size_t reservation(std::uint64_t estimate, std::uint64_t limit) {
    return static_cast<std::size_t>(std::min(estimate, limit));
}

// A Corrupt failure of `filter` keeping the output so far.
inline std::unexpected<Failure> corrupt(std::string_view filter, ByteVector partial,
                                        std::string detail) {
    return std::unexpected(
        Failure{std::move(partial), FilterError::corrupt(std::string(filter), std::move(detail))});
}

// The LimitExceeded failure: the partial output is discarded.
inline std::unexpected<Failure> over_limit(std::uint64_t limit) {
    return std::unexpected(Failure{{}, FilterError::limit_exceeded(limit)});
}

} // namespace quillery::filters::detail
