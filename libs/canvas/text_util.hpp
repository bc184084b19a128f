// Small text helpers of the canvas: ASCII trimming and case folding, decimal
// parsing that accepts exactly what a user may type in a field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillery::canvas {

std::string_view trim(std::string_view s);
std::string ascii_lower(std::string_view s);
bool ascii_iequal(std::string_view a, std::string_view b);
// A decimal number such as "12", "-1.5", "1e3" (the whole text); none else.
std::optional<double> parse_decimal(std::string_view s);
// An optional "+" and decimal digits only, fitting in 64 bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view s);

} // namespace quillery::canvas
