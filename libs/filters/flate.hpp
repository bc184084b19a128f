// FlateDecode: the zlib-header detection in front of the raw inflater. The
// raw inflater and the zlib encoder themselves are declared in filters.hpp.
#pragma once

#include <cstdint>
#include <expected>

#include "filters/filters.hpp"

namespace quillery::filters::flate {

inline constexpr std::string_view name = "FlateDecode";

// The smallest step by which the inflater's output buffer grows, so tiny
// inputs do not grow it byte by byte.
inline constexpr std::size_t min_growth = 4096;

// Decodes FlateDecode data, zlib-wrapped or raw deflate, with an output limit.
// Checksums are not verified; a preset dictionary is refused.
std::expected<ByteVector, Failure> decode(ByteSpan data, std::uint64_t limit);

} // namespace quillery::filters::flate
