// Password preparation: the byte forms that key derivation uses for a typed
// password (UTF-8 text).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillery::crypt {

// The password padding string of the revision 2 to 4 key derivation.
inline constexpr std::array<std::uint8_t, 32> password_padding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Revision 2 to 4 passwords are at most this many bytes; longer input is cut.
inline constexpr std::size_t legacy_password_max = 32;
// AES-256 passwords are at most this many bytes of UTF-8; longer input is cut.
inline constexpr std::size_t sasl_password_max = 127;

// The PDFDocEncoding byte of a character, if it has one.
std::optional<std::uint8_t> pdfdoc_byte(char32_t c);

// The PDFDocEncoding bytes of the text (characters without a byte dropped),
// at most 32 bytes.
std::string legacy_password(std::string_view utf8);

// Whether every character of the text has a PDFDocEncoding byte (invalid UTF-8
// counts as a character without one).
bool all_pdfdoc(std::string_view utf8);

// The text prepared with SASLprep (RFC 4013) as UTF-8; when SASLprep refuses
// the text, its own bytes. Either way at most 127 bytes (a cut may fall inside
// a character).
std::string sasl_password(std::string_view utf8);

// The characters of UTF-8 text; each maximal ill-formed subpart gives one
// U+FFFD.
std::u32string decode_utf8(std::string_view utf8);
// UTF-8 of the characters; a surrogate or a value past U+10FFFF gives U+FFFD.
std::string encode_utf8(std::u32string_view text);

} // namespace quillery::crypt
