// Page-label numerals: the Roman and letter styles of /PageLabels, in lower
// case. Prefixes, upper case and the decimal style are the callers' business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quillery::cos {

// No numeral is longer than this, whatever the caller allows: a huge page
// number must not turn into a huge string.
inline constexpr std::size_t max_numeral_length = 1024;

// The lower-case Roman numeral (thousands as repeated "m", 0 as ""), or
// nothing when it would be longer than min(limit, max_numeral_length) bytes.
std::optional<std::string> roman(std::uint64_t number, std::size_t limit);
// The letter numeral: a..z, then aa..zz, aaa.. (0 counts as 1), or nothing
// when it would be longer than min(limit, max_numeral_length) bytes.
std::optional<std::string> alpha(std::uint64_t number, std::size_t limit);

} // namespace quillery::cos
