// SipHash-1-3 (one compression round, three finalisation rounds), 64- and
// 128-bit outputs. Used where the system needs a fast keyed hash with a fixed
// result across runs and machines (new document identifiers, content keys).
#pragma once

#include <array>
#include <cstdint>

#include "base/bytes.hpp"

namespace quillery::base {

using SipKey = std::array<std::uint8_t, 16>;

// With the all-zero key unless one is given.
std::uint64_t siphash13_64(ByteSpan data, const SipKey& key = {});

// The 128-bit result as its 16 output bytes (little-endian halves, as the
// reference implementation writes them).
std::array<std::uint8_t, 16> siphash13_128(ByteSpan data, const SipKey& key = {});

} // namespace quillery::base
