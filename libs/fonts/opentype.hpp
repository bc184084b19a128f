// A bounded reader of OpenType (sfnt) font files: the table directory, units
// per em, advance widths and the character map.
//
// Every value is read with bounds checks against the font's bytes: a short or
// damaged table reads as missing, never past the end. The reader views the
// bytes it is given; the caller keeps them alive.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "fonts/error.hpp"

namespace quillery::fonts {

// One subtable of the "cmap" table, as a view into the font.
struct CharMapTable {
    std::uint16_t platform = 0;
    std::uint16_t encoding = 0;
    std::uint16_t format = 0;
    base::ByteSpan data; // the subtable, cut to its stated length where that is known

    // Whether this is a Windows symbol subtable (platform 3, encoding 0).
    bool symbol() const { return platform == 3 && encoding == 0; }
    // Calls f(code, glyph) for the mapped codes of this subtable with a glyph
    // other than 0, in the subtable's order, until f returns false. At most
    // MAX_MAPPING_VISITS codes are looked at, so a hostile table that claims
    // huge overlapping ranges costs bounded time.
    template <class F>
    void for_each_mapping(F&& f) const {
        visit_mappings([&](std::uint32_t code, std::uint16_t glyph) { return f(code, glyph); });
    }
    // The glyph of a code in this subtable alone; nothing for unmapped codes,
    // glyph 0 and unsupported formats (0, 4, 6, 12 and 13 are read).
    std::optional<std::uint16_t> lookup(std::uint32_t code) const;

private:
    void visit_mappings(const std::function<bool(std::uint32_t, std::uint16_t)>& f) const;
};

// Codes one walk over a character map looks at, at most: more than all of Unicode.
inline constexpr std::uint32_t MAX_MAPPING_VISITS = 1u << 21;

class OpenTypeFace {
public:
    // Reads the table directory of a single font, or of font `index` of a
    // collection ("ttcf"). Fails when the bytes are not an OpenType font.
    static FontResult<OpenTypeFace> open(base::ByteSpan data, std::uint32_t index = 0);
    // Reads a single font; a collection is refused.
    static FontResult<OpenTypeFace> open_single(base::ByteSpan data);

    // The bytes of a table by its four-letter tag; nothing when the font has no
    // such table or its record points outside the file.
    std::optional<base::ByteSpan> table(std::string_view tag) const;

    // head.unitsPerEm; 0 when "head" is missing or shorter than its 54 bytes.
    std::uint16_t units_per_em() const { return units_per_em_; }
    // maxp.numGlyphs; 0 when "maxp" is missing or short.
    std::uint16_t glyph_count() const { return glyph_count_; }

    // The horizontal advance of a glyph in font units, from "hhea" and "hmtx",
    // without variations or hinting; nothing when the font has none for it.
    std::optional<std::uint16_t> advance(std::uint16_t glyph) const;

    // The character map used for text: the first Unicode subtable in the order
    // (3,10), (0,6), (0,4), (3,1), (0,3..0) of a readable format, else the
    // Windows symbol subtable (3,0). Nothing when there is none.
    const std::optional<CharMapTable>& char_map() const { return char_map_; }
    // The glyph of a character through char_map(). In a symbol map a character
    // up to U+00FF that is not mapped directly is tried again at U+F000 plus
    // its code. Glyph 0 counts as no glyph.
    std::optional<std::uint16_t> glyph_index(char32_t c) const;

    // Every subtable of "cmap" in table order.
    const std::vector<CharMapTable>& char_maps() const { return char_maps_; }
    // The glyph of a code in the "cmap" table as a whole: the first subtable,
    // of any platform, that maps it.
    std::optional<std::uint16_t> lookup_any(std::uint32_t code) const;

private:
    struct TableRecord {
        std::uint32_t tag = 0;
        base::ByteSpan data;
    };

    std::vector<TableRecord> tables_;
    std::uint16_t units_per_em_ = 0;
    std::uint16_t glyph_count_ = 0;
    std::uint16_t long_metrics_ = 0; // hhea.numberOfHMetrics
    base::ByteSpan hmtx_;
    std::vector<CharMapTable> char_maps_;
    std::optional<CharMapTable> char_map_;
};

} // namespace quillery::fonts
