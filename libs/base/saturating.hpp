// Saturating arithmetic on byte counts and sizes: sums and products that
// would overflow give the largest value instead, so a limit compared against
// them still refuses, where wrapping would let a hostile size through.
#pragma once

#include <cstdint>
#include <limits>

namespace quillery::base {

constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

constexpr std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

} // namespace quillery::base
