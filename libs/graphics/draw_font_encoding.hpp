// The glyph names that the codes of a simple font stand for: the base
// encoding (named, or the program's own) with the Differences on top.
//
// The base encodings' characters come from the fonts component's tables and
// become names through its glyph name list, so the two components cannot
// disagree about what a code is.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cos/document.hpp"

namespace quillery::graphics {

enum class BaseEncoding : std::uint8_t { Standard, WinAnsi, MacRoman, MacExpert };

// The base encoding a name stands for ("WinAnsiEncoding", ...).
std::optional<BaseEncoding> base_encoding_named(std::string_view name);

// The glyph name of a code in a base encoding; empty when the code has none.
// MacExpertEncoding's names are not known: it gives none.
std::string_view base_encoding_name(BaseEncoding encoding, std::uint8_t code);

// The code of a glyph name in Mac OS Roman (for the (1, 0) TrueType map).
std::optional<std::uint8_t> mac_roman_code(std::string_view name);

// The character of a glyph name (Adobe Glyph List names of the Latin
// encodings, uniXXXX, uXXXX[XX]) when it stands for exactly one.
std::optional<char32_t> glyph_name_char(std::string_view name);

// A simple font's encoding as read from its dictionary.
struct SimpleEncoding {
    bool has_entry = false;                     // an Encoding entry (name or dictionary) exists
    bool named_table = false;                   // Encoding is /MacRomanEncoding or /WinAnsiEncoding
    std::optional<BaseEncoding> base;           // the base named by the entry, if any
    std::array<std::string, 256> differences{}; // names set by Differences (empty: none)

    // The name of a code: Differences, else the base; `implicit` is the base
    // used when the entry names none (nothing: the program's own encoding).
    std::string name(std::uint8_t code, std::optional<BaseEncoding> implicit) const;
};

// At most this many glyph names of a Differences array are read: one per code,
// with room for the numbers between them.
inline constexpr std::size_t MAX_DIFFERENCES = 4096;

SimpleEncoding read_simple_encoding(const cos::Document& doc, const cos::Dict& font);

} // namespace quillery::graphics
