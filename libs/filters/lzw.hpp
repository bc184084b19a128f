// LZWDecode: the variable-width LZW coding of PDF streams (9 to 12 bit codes,
// most significant bit first) with its EarlyChange switch.
#pragma once

#include <cstdint>
#include <expected>

#include "filters/filters.hpp"

namespace quillery::filters::lzw {

inline constexpr std::string_view name = "LZWDecode";

// Codes are at most 12 bits wide, so the table holds 4,096 entries.
inline constexpr std::size_t table_size = 4096;
inline constexpr std::uint16_t clear_code = 256;
inline constexpr std::uint16_t end_code = 257;
inline constexpr std::uint16_t first_free = 258;

// The code width a decoder uses while `next` is its next free code.
constexpr int code_width(unsigned next, bool early_change) {
    const unsigned n = next + (early_change ? 1 : 0);
    return n < 512 ? 9 : n < 1024 ? 10 : n < 2048 ? 11 : 12;
}

// Input that ends without the end-of-data code decodes to what it held.
std::expected<ByteVector, Failure> decode(ByteSpan data, std::uint64_t limit, bool early_change);

ByteVector encode(ByteSpan data, bool early_change);

} // namespace quillery::filters::lzw
