// The faces that text in any script written into PDF content may use, the
// script of a character, the choice of a face for one character, and whether a
// text needs such faces at all.
#pragma once

#include <hb.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "fonts/document_fonts.hpp"
#include "fonts/opentype.hpp"

namespace quillery::fonts::script_text {

// A row of script text is at most 16 KiB of UTF-8.
inline constexpr std::size_t MAX_ROW_BYTES = 16384;

// One face script text may be drawn with; known everywhere by its index in its
// face list.
struct Face {
    base::ByteSpan data; // the complete TrueType program, alive for the process
    std::string family;
    std::string style;
    std::vector<std::string> scripts; // ISO 15924 tags
    OpenTypeFace font;
    std::shared_ptr<hb_font_t> shaper; // HarfBuzz's font of `data`, shared read-only

    bool lists(std::string_view tag) const;
};

// A candidate face: names, the tags it is meant for and its program.
struct Candidate {
    std::string family;
    std::string style;
    std::vector<std::string> scripts;
    base::ByteSpan data;
};

// The programs of the preferred face of each script (empty: none).
struct Preferred {
    base::ByteSpan arabic;
    base::ByteSpan hebrew;
    base::ByteSpan thai;
    base::ByteSpan japanese;
};

struct FaceSet {
    std::vector<Face> faces;
    Preferred preferred;
    // Where a requested font name that is a catalogue identifier is looked up.
    const document_fonts::Catalog* catalogue = nullptr;

    // The candidates that pass the gates (no barred CJK family, embeddable,
    // TrueType outlines, an sfnt program), in order.
    static FaceSet build(std::span<const Candidate> candidates, Preferred preferred,
                         const document_fonts::Catalog* catalogue);
};

// This process's faces: the built-in faces, the installed faces, then Inter
// Regular and Dancing Script Regular; built on first use.
const FaceSet& faces();

// Whether the face draws the character (joiners need no glyph).
bool covers(const Face& face, char32_t c);

// The four-letter script tag HarfBuzz gives the character alone; "Zzzz" for
// common and inherited characters.
std::string tag(char32_t c);

// Whether a tag names no script of its own ("Zinh", "Zyyy", "Zzzz").
bool neutral(std::string_view tag);

// The index of the face that draws `c` in text of the script `script`, given
// the requested font (a PDF font name or a catalogue identifier).
std::optional<std::size_t> select(const FaceSet& set, char32_t c, std::string_view script,
                                  std::string_view requested, bool prefer_japanese);
std::optional<std::size_t> select(char32_t c, std::string_view script, std::string_view requested,
                                  bool prefer_japanese);

// Whether the text holds a character WinAnsiEncoding cannot carry that some
// face can draw.
bool available(const FaceSet& set, std::string_view text);
bool available(std::string_view text);

} // namespace quillery::fonts::script_text
