// The predictor stage of FlateDecode and LZWDecode: TIFF predictor 2 and the
// PNG predictors 10 to 15, undone after decoding and applied before encoding.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "filters/filters.hpp"

namespace quillery::filters::predictor {

// The row geometry of predicted data.
struct RowLayout {
    std::uint64_t bits_per_component = 8; // 1, 2, 4, 8 or 16
    std::uint64_t colors = 1;             // 1 to 255
    std::uint64_t bytes_per_pixel = 1;    // at least 1
    std::uint64_t row_bytes = 0;
    std::uint64_t samples_per_row = 0;

    bool operator==(const RowLayout&) const = default;
};

// Colors above this are refused: no colour space has more components.
inline constexpr std::int64_t max_colors = 255;

// The layout, or the message of the first failed validation.
std::expected<RowLayout, std::string> layout(const Params& params);

// Undoes the predictor of `params` on decoded data (the buffer is reused).
// Failures are Corrupt errors of `filter_name`.
std::expected<ByteVector, Failure> decode(const Params& params, ByteVector data,
                                          std::string_view filter_name);

// Applies the predictor of `params`; failures are Unsupported errors.
std::expected<ByteVector, FilterError> encode(const Params& params, ByteSpan data);

// Appends the type byte and `row` filtered with PNG filter `type` (0 to 4).
// `previous` is the previous unfiltered row, at least as long as `row`.
void png_filter(std::uint8_t type, ByteSpan row, ByteSpan previous, std::size_t bytes_per_pixel,
                ByteVector& out);

} // namespace quillery::filters::predictor
