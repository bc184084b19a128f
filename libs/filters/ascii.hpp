// ASCIIHexDecode and ASCII85Decode: the two text encodings of binary data.
#pragma once

#include <cstdint>
#include <expected>

#include "filters/filters.hpp"

namespace quillery::filters {

// The six white-space bytes of PDF: NUL, TAB, LF, FF, CR and space.
constexpr bool is_pdf_white(std::uint8_t b) {
    return b == 0 || b == 9 || b == 10 || b == 12 || b == 13 || b == 32;
}

namespace ascii_hex {
inline constexpr std::string_view name = "ASCIIHexDecode";
// Input bytes per line of encoded output (64 digits a line).
inline constexpr std::size_t bytes_per_line = 32;

std::expected<ByteVector, Failure> decode(ByteSpan data, std::uint64_t limit);
ByteVector encode(ByteSpan data);
} // namespace ascii_hex

namespace ascii85 {
inline constexpr std::string_view name = "ASCII85Decode";
// Characters per line of encoded output, before the closing "~>".
inline constexpr std::size_t line_length = 75;

std::expected<ByteVector, Failure> decode(ByteSpan data, std::uint64_t limit);
ByteVector encode(ByteSpan data);
} // namespace ascii85

} // namespace quillery::filters
