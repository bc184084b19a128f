// The base encodings of simple fonts: each code's character (0 for none).
#pragma once

#include <array>

namespace quillery::fonts::encodings {

// StandardEncoding, glyph names taken to characters by the Adobe Glyph List.
extern const std::array<char32_t, 256> STANDARD;
// Windows code page 1252 from 0x20, with 0xA0 a space and 0xAD a hyphen.
extern const std::array<char32_t, 256> WIN_ANSI;
// Mac OS Roman from 0x20, with 0xCA a space.
extern const std::array<char32_t, 256> MAC_ROMAN;

} // namespace quillery::fonts::encodings
