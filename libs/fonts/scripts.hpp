// Writing scripts of characters and texts, and the analysis of one font face
// into its names, covered scripts and style data, for the font pickers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "fonts/error.hpp"
#include "fonts/name_table.hpp"
#include "fonts/opentype.hpp"

namespace quillery::fonts {

// The value order is the sort order of script sets and the default order of
// the font groups.
enum class Script : std::uint8_t {
    Latin,
    Arabic,
    Hebrew,
    Greek,
    Cyrillic,
    Armenian,
    Georgian,
    Devanagari,
    Bengali,
    Tamil,
    Thai,
    Han,
    Kana,
    Hangul,
};

inline constexpr std::size_t SCRIPT_COUNT = 14;

// Every script in value order.
std::array<Script, SCRIPT_COUNT> all_scripts();

// The labels of a script group.
std::string_view script_name_en(Script s);
std::string_view script_name_ar(Script s);

// The script a character belongs to; nothing for digits, punctuation, spaces,
// symbols, combining marks and scripts outside the fourteen.
std::optional<Script> script_of_char(char32_t c);

// The characters a face must map to count as serving the script.
std::vector<char32_t> required_chars(Script s);

// The script that dominates a UTF-8 text (Latin when none has a character).
// Han ideographs in a text with any kana count as Japanese.
Script dominant_script(std::string_view text);

using ScriptSet = std::set<Script>;

struct FaceInfo {
    std::string family;
    std::string style;
    std::string full_name;
    std::vector<std::string> aliases; // other family names, no duplicates, never `family`
    ScriptSet scripts;
    std::uint32_t index = 0;
    std::int16_t family_class = 0; // OS/2 sFamilyClass: class high byte, subclass low byte
    std::array<std::uint8_t, 10> panose{};
    std::uint16_t weight = 400;
    bool monospaced = false;
    bool italic = false;
};

// One face of a font file, as the face analysis reads it.
class ParsedFace {
public:
    // Parses face `index` of a single font or a collection; fails when the
    // file is not a font, the index is past the last face, or the face lacks
    // a usable "head", "hhea" or "maxp" table.
    static FontResult<ParsedFace> parse(base::ByteSpan data, std::uint32_t index);

    const OpenTypeFace& face() const { return face_; }
    const std::vector<NameRecord>& names() const { return names_; }
    // Whether a Unicode subtable of the character map (Unicode platform,
    // Windows encoding 1, Windows encoding 10 in formats 12 and 13), taken in
    // table order, maps the character to a glyph.
    bool maps(char32_t c) const;

private:
    explicit ParsedFace(OpenTypeFace face)
        : face_(std::move(face)) {}

    OpenTypeFace face_;
    std::vector<NameRecord> names_;
    std::vector<std::size_t> unicode_maps_; // indices into face_.char_maps()
};

// The distinct trimmed strings of a name ID, United States English and Unicode
// platform entries first, then the others.
std::vector<std::string> names_for(const ParsedFace& face, std::uint16_t name_id);

// The scripts the face covers, in value order.
ScriptSet face_scripts(const ParsedFace& face);

// Analyses face `index` of a font file; the bytes are not kept.
FontResult<FaceInfo> analyze_face(base::ByteSpan data, std::uint32_t index);

} // namespace quillery::fonts
