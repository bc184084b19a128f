// TrueType programs checked and cut down before they are written into PDF
// files: the gate that counts a program's glyphs, the subset that keeps every
// glyph at its input ID, and the glyphs that one-byte codes of a simple font
// show.
//
// The subset is made by HarfBuzz's subsetter with glyph IDs retained, so that
// every table it writes (GSUB, GPOS, GDEF, post, vmtx, ...) keeps pointing at
// the same glyphs; the outlines (glyf and loca) are rebuilt here so that
// exactly the requested glyphs and their components keep their outlines, and
// the input's metrics, character map, OS/2 and gasp are kept whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "fonts/error.hpp"

namespace quillery::fonts {

// A program read or written here is at most 16 MiB (including the padding of
// its last table).
inline constexpr std::size_t MAX_SUBSET_PROGRAM = std::size_t{16} << 20;
// A program has at most 256 tables (real fonts carry about twenty).
inline constexpr std::size_t MAX_SUBSET_TABLES = 256;
// A composite glyph has at most 1,024 components.
inline constexpr std::size_t MAX_COMPONENTS = 1024;

// The tables of a program by tag, ordered by the tag's bytes (the order of a
// table directory). Tags are big-endian 32-bit values ("glyf" = 0x676C7966).
using TableMap = std::map<std::uint32_t, base::ByteVector>;

constexpr std::uint32_t table_tag(std::string_view tag) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v = v << 8 | (i < tag.size() ? static_cast<std::uint8_t>(tag[i]) : 0x20);
    return v;
}

// The tables of a TrueType program (sfnt version 0x00010000 only).
FontResult<TableMap> tables(base::ByteSpan program);

// The sfnt table checksum: the 32-bit wrapping sum of big-endian words, a
// last partial word padded with zeros.
std::uint32_t sfnt_checksum(base::ByteSpan data);
// The bytes of one glyph in "glyf" (empty for a glyph without outline).
FontResult<base::ByteSpan> glyph(const TableMap& map, std::uint16_t id);
// A program from its tables: a sorted directory, table checksums, padding and
// head.checkSumAdjustment.
FontResult<base::ByteVector> construct(TableMap map);

// The glyph count of a static TrueType program that may be subset and
// embedded; an error for anything else.
FontResult<std::uint16_t> glyph_count(base::ByteSpan program);

// The program cut down to the glyphs (with glyph 0 and their components): the
// other glyphs are empty, no glyph changes its ID, and the glyph count,
// metrics and character map stay those of the input.
FontResult<base::ByteVector> retain_gids(base::ByteSpan program,
                                         const std::set<std::uint16_t>& glyphs);

// The glyph each one-byte code shows in the program, for a simple font with
// the base encoding "StandardEncoding", "MacRomanEncoding" or "WinAnsiEncoding".
FontResult<std::vector<std::uint16_t>>
simple_gids(base::ByteSpan program, std::string_view base_encoding, base::ByteSpan codes);

} // namespace quillery::fonts
