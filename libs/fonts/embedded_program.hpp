// The TrueType or OpenType program embedded in a document font, in a form
// whose Unicode character map serves for shaping and glyph lookup: returned
// unchanged when it has a usable Unicode character map, else patched with one
// built from the font's text map and the program's own code-to-glyph mapping.
#pragma once

#include <cstdint>
#include <optional>

#include "base/bytes.hpp"
#include "cos/budget.hpp"
#include "cos/document.hpp"

namespace quillery::fonts {

// The decode budget of one embedded_sfnt call: two programs at their limit.
inline constexpr std::uint64_t EMBEDDED_SFNT_BUDGET = std::uint64_t{32} << 20;
// A program patched with a character map has fewer than this many table
// records before the patch (the real fonts carry about twenty).
inline constexpr std::uint32_t MAX_PATCHED_TABLES = 256;

// The program of FontFile2, else FontFile3, of the font (its descendant's
// descriptor for a composite font); nothing when neither serves.
std::optional<base::ByteVector> embedded_sfnt(const cos::Document& doc, const cos::Dict& font);
// The same, charging what it decodes to a budget shared with other fonts.
std::optional<base::ByteVector>
embedded_sfnt_within(const cos::Document& doc, const cos::Dict& font, cos::DecodeBudget& budget);

// The program with a (3, 10) format 12 character map of the pairs (character,
// glyph) appended and its directory and checksums updated; nothing when the
// program's table directory cannot take it. The pairs must be sorted by
// character, one per character.
std::optional<base::ByteVector>
with_unicode_cmap(base::ByteSpan program,
                  const std::vector<std::pair<char32_t, std::uint16_t>>& pairs);

} // namespace quillery::fonts
