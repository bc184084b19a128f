// RunLengthDecode: literal and repeat runs of at most 128 bytes.
#pragma once

#include <cstdint>
#include <expected>

#include "filters/filters.hpp"

namespace quillery::filters::run_length {

inline constexpr std::string_view name = "RunLengthDecode";
// The longest run one length byte describes.
inline constexpr std::size_t max_run = 128;
inline constexpr std::uint8_t end_of_data = 128;

std::expected<ByteVector, Failure> decode(ByteSpan data, std::uint64_t limit);
ByteVector encode(ByteSpan data);

} // namespace quillery::filters::run_length
