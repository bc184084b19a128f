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

// A decoder's output, sized ahead of its content so inner loops write
// through a pointer; it grows by doubling but never past the limit.
class Output {
public:
    Output(std::uint64_t estimate, std::uint64_t limit)
        : bytes_(reservation(estimate, limit))
        , limit_(limit) {}

    std::size_t size() const { return size_; }
    // Room for n more bytes, which the caller has checked against the limit.
    std::uint8_t* extend(std::size_t n) {
        if (n > bytes_.size() - size_) {
            const std::uint64_t doubled = 2 * static_cast<std::uint64_t>(bytes_.size()) + 64;
            bytes_.resize(std::max<std::size_t>(size_ + n, reservation(doubled, limit_)));
        }
        std::uint8_t* at = bytes_.data() + size_;
        size_ += n;
        return at;
    }
    ByteVector take() {
        bytes_.resize(size_);
        return std::move(bytes_);
    }

private:
    ByteVector bytes_;
    std::uint64_t limit_;
    std::size_t size_ = 0;
};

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
