// The built-in font faces and the face lists by script.
//
// The program carries a small fixed set of faces so that Japanese, Arabic, Thai
// and Latin text can be drawn and written with nothing else installed. A
// DorixFont record describes one face, built-in or from a font pack; records
// live until the process ends and are handed out by reference (pointer).
//
// The files come from Debian's font packages:
//   BIZ UDMincho, BIZ UDPGothic   fonts-morisawa-bizud-mincho / -gothic (static TrueType)
//   Noto Sans Arabic, Thai        fonts-noto-core (static TrueType)
//   Inter Regular, SemiBold       made at build time from fonts-inter-variable's
//                                 variable font: static TrueType, 2816 units per em
//   Dancing Script Regular        fonts-dancingscript (static, CFF outlines)
// Shippori Mincho, the first Japanese serif, has no Debian package: BIZ
// UDMincho takes its place at the head of the table, under its own name.
// Debian's Noto Sans Arabic, Noto Sans Thai and Dancing Script files are static
// fonts, not variable ones. The document font catalogue and the faces of script
// text take every face their gates accept: the static Noto Sans Arabic and Thai
// TrueType faces pass and draw Arabic and Thai text; Dancing Script, with CFF
// outlines, does not.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "fonts/error.hpp"
#include "fonts/font_file.hpp"

namespace quillery::fonts {

struct DorixFont {
    std::string family;               // "BIZ UDPGothic"
    std::string style;                // "Regular", "Bold", "SemiBold"; compared exactly
    std::vector<std::string> scripts; // ISO 15924 tags: "Jpan", "Latn", "Arab", ...
    std::shared_ptr<const FontFile> file;

    bool has_script(std::string_view tag) const;
    // The complete font file (an OpenType font), or why it is not available.
    FontResult<base::ByteSpan> data() const;
};

using FaceList = std::vector<const DorixFont*>;

// The table of built-in faces, in its fixed order:
//   BIZ UDMincho Regular (Jpan, Latn), BIZ UDPGothic Regular (Jpan, Latn),
//   BIZ UDPGothic Bold (Jpan, Latn), Noto Sans Arabic Regular (Arab),
//   Noto Sans Thai Regular (Thai).
std::span<const DorixFont> built_in_faces();

// Inter Regular and SemiBold (Latn, Cyrl, Grek), outside the table.
const DorixFont& inter_regular_face();
const DorixFont& inter_semibold_face();
// The Latin shaping face: the Inter Regular file, listed with the Latin tag only.
const DorixFont& latin_shaping_face();
// The Dancing Script Regular file (no DorixFont record).
const FontFile& dancing_script_file();

// Where the face lists take their faces from: the built-in table first, then the
// installed font packs in their catalogue's order.
struct FaceSources {
    std::span<const DorixFont> built_in;
    std::span<const DorixFont> installed;

    // This process's built-in table and installed catalogue.
    static FaceSources process();
};

// Face lists for the interface. Each overload without sources uses
// FaceSources::process().
FaceList ui_arabic_fonts(const FaceSources& sources);
FaceList ui_thai_fonts(const FaceSources& sources);
FaceList ui_hebrew_fonts(const FaceSources& sources);
FaceList ui_telugu_fonts(const FaceSources& sources);
FaceList ui_chinese_fonts(const FaceSources& sources);
FaceList ui_japanese_fonts(const FaceSources& sources);
FaceList ui_cjk_fonts(const FaceSources& sources, bool prefer_chinese);
FaceList ui_arabic_fonts();
FaceList ui_thai_fonts();
FaceList ui_hebrew_fonts();
FaceList ui_telugu_fonts();
FaceList ui_chinese_fonts();
FaceList ui_japanese_fonts();
FaceList ui_cjk_fonts(bool prefer_chinese);

// The faces of a list tagged "Hans" or "Jpan", those with `preferred_tag`
// first, then BIZ UDPGothic, otherwise in list order.
FaceList order_cjk(std::span<const DorixFont* const> faces, std::string_view preferred_tag);

// One Hebrew face of the list for regular or bold text, or nullptr.
const DorixFont* hebrew_face(std::span<const DorixFont* const> faces, bool bold);

// The Japanese faces of the list for one style, most fitting first.
FaceList document_faces(std::span<const DorixFont* const> faces, bool mincho, bool bold);

// Single picks for text written into documents; nullptr when there is none.
const DorixFont* document_arabic_font(const FaceSources& sources);
const DorixFont* document_thai_font(const FaceSources& sources);
const DorixFont* document_japanese_font(const FaceSources& sources);
FaceList document_japanese_fonts_for_style(const FaceSources& sources, bool mincho, bool bold);
const DorixFont* document_arabic_font();
const DorixFont* document_thai_font();
const DorixFont* document_japanese_font();
FaceList document_japanese_fonts_for_style(bool mincho, bool bold);

// The records of a table as a list of references.
FaceList refs(std::span<const DorixFont> faces);

} // namespace quillery::fonts
