#include "cos/budget.hpp"

#include <utility>

namespace quillery::cos {

namespace {

std::uint64_t minus_saturating(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

bool is_limit(const filters::FilterError& e) {
    return e.kind() == filters::FilterError::Kind::LimitExceeded;
}

} // namespace

CosResult<ByteVector> DecodeBudget::charge(const Stream& stream, std::uint64_t caller_limit,
                                           CountedDecoder decoder) {
    if (remaining == 0 && !stream.data.empty()) {
        return std::unexpected(
            CosError::decode(filters::FilterError::limit_exceeded(limit).text()));
    }
    const bool caller_bound = caller_limit < remaining;
    const std::uint64_t bound = caller_bound ? caller_limit : remaining;
    CountedDecode decoded = decoder(stream, bound);
    if (decoded.result) {
        remaining = minus_saturating(remaining, decoded.produced);
        return std::move(decoded.result).value();
    }
    const filters::FilterError& error = decoded.result.error();
    if (!is_limit(error)) {
        remaining = minus_saturating(remaining, decoded.produced);
        return std::unexpected(CosError::decode(error.text()));
    }
    if (caller_bound) {
        // The stream passed the caller's own limit; the budget pays for that
        // much and the error names the caller's limit.
        remaining = minus_saturating(remaining, caller_limit);
        return std::unexpected(CosError::decode(error.text()));
    }
    // The stream would pass what is left: the budget is spent, and the error
    // names the budget's limit rather than the remainder.
    remaining = 0;
    return std::unexpected(CosError::decode(filters::FilterError::limit_exceeded(limit).text()));
}

} // namespace quillery::cos
