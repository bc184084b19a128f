// Font program gates and names: whether a font file may be embedded as an
// editable composite font, its family and PostScript names, whether it can
// draw a text, and the key by which font and family names are compared.
//
// The embedding permissions are content rules of the system: a font whose
// OS/2 fsType forbids editable outline embedding is never embedded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "fonts/error.hpp"
#include "fonts/opentype.hpp"

namespace quillery::fonts {

// Font programs are at most 16 MiB: the bound of every later pass over one.
inline constexpr std::size_t MAX_PROGRAM_BYTES = std::size_t{16} << 20;
// One composite font holds at most 65,534 codes (code 0 is never given out).
inline constexpr std::uint32_t MAX_UNICODE_MAPPINGS = 65534;
// A family or PostScript name read from the name table is at most this long (bytes).
inline constexpr std::size_t MAX_NAME_BYTES = 128;

// Nothing when the program can be embedded as an editable composite font,
// else the message for the user.
FontResult<void> validate(base::ByteSpan program);

struct FontNames {
    std::string family;
    std::string postscript;
    bool operator==(const FontNames&) const = default;
};

// The family (name ID 1) and PostScript name (name ID 6, else the family
// without spaces) of a program that passes validate().
FontResult<FontNames> names(base::ByteSpan program);

// Whether the program maps every character of the text (line feeds and
// carriage returns aside) to a glyph other than 0.
bool covers(base::ByteSpan program, std::string_view text);

// The comparison key of a font or family name: the part after the last "+",
// ASCII letters and digits only, lower case ("ABCDEF+Noto Sans" -> "notosans").
std::string face_key(std::string_view name);

// One decoded record of the name table.
struct LocalizedName {
    // "en" for English (Macintosh language 0, Windows 0x0409), "und" otherwise.
    std::string language;
    std::string text; // UTF-8
};

// The records of one name ID whose text name_text() decodes, in table order.
std::vector<LocalizedName> localized_names(const OpenTypeFace& face, std::uint16_t name_id);

} // namespace quillery::fonts
