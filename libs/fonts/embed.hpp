// Writing a TrueType or OpenType font program into a document as a composite
// font: a Type0 font with one CID font, a font descriptor, the program, a
// glyph map and two private CMaps, QLGlyphs (codes to glyphs, CFF programs)
// and QLUnicode (codes to text, the font's ToUnicode). Codes are two bytes:
// entry k of the mapping gets code k + 1.
//
//   Dict fonts;                               // the /Font resources
//   auto name = embed_mapping(doc, fonts, program, "Noto Sans", {{"A", 36}});
//   // content: /QLFull0 12 Tf <0001> Tj
//
// The program is written unchanged (Flate-compressed); subsetting and subset
// names are the caller's. An identical font already in the resources is
// reused, and so is an identical program stream already in the document. All
// checks come before the first object is added: on failure the document and
// the resources are unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "cos/document.hpp"
#include "fonts/error.hpp"

namespace quillery::fonts {

// A composite font carries at most 65,534 codes (two bytes, 0 never given out).
inline constexpr std::size_t MAX_MAPPING_ENTRIES = 65534;
// The text of one code is at most 4,096 bytes of UTF-8.
inline constexpr std::size_t MAX_ENTRY_TEXT = 4096;
// A font name (the family without spaces and punctuation) is at most 128 bytes.
inline constexpr std::size_t MAX_FONT_NAME = 128;
// A scaled advance width above this (16 em) is not a real glyph's.
inline constexpr double MAX_EMBEDDED_ADVANCE = 16000;

// One code of a composite font: the text it stands for and the glyph it shows.
struct MappingEntry {
    std::string text; // UTF-8
    std::uint32_t glyph = 0;
};

// The whole font: one code for each Unicode mapping of its character map.
FontResult<std::string> embed(cos::Document& doc, cos::Dict& fonts, base::ByteSpan program,
                              std::string_view family);

// The font for the given (text, glyph) entries. Gives the resource name under
// which the Type0 font is entered in `fonts` (QLFull0, QLFull1, ...).
FontResult<std::string> embed_mapping(cos::Document& doc, cos::Dict& fonts, base::ByteSpan program,
                                      std::string_view family,
                                      std::span<const MappingEntry> entries);

// A reference to a new uncompressed stream holding the bytes.
cos::Object stream(cos::Document& doc, base::ByteVector bytes);

} // namespace quillery::fonts
