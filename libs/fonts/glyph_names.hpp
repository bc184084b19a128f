// Text of glyph names, as found in a font's /Differences.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quillery::fonts {

// The text a glyph name stands for: a suffix after the first "." is dropped;
// the rest is "_"-separated components, each a known Latin glyph name,
// "uniXXXX..." or "uXXXX" to "uXXXXXX" (hex digits of either case). Nothing
// when any component gives no text.
std::optional<std::string> glyph_text(std::string_view name);

// The known glyph names with their characters, sorted by name (byte order).
std::span<const std::pair<std::string_view, char32_t>> glyph_name_table();

} // namespace quillery::fonts
