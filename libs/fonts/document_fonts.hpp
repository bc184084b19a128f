// The document font catalogue: the one list of faces offered for text written
// into documents (Inter, the built-in faces and the installed font packs' faces
// that may be embedded for editing), each with an identifier that stays the
// same across runs, so that annotations can store the user's choice.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "fonts/catalogue.hpp"

namespace quillery::fonts::document_fonts {

struct Face {
    std::string id;    // "ZRF" + hex of family, 0, style
    std::string label; // "Family · Style"
    std::string family;
    std::string style;
    base::ByteSpan data; // shared with its source, never copied
};

struct Catalog {
    FontCatalog fonts;
    std::vector<Face> faces;
};

// One candidate face: its names and its font file, which must outlive the
// catalogue.
struct Source {
    std::string family;
    std::string style;
    base::ByteSpan data;
};

// A catalogue of the sources that pass the gates, in order; a later source
// with an identifier already taken is left out.
Catalog build(std::span<const Source> sources);

// The sources of this process: Inter Regular, Dancing Script Regular, the
// built-in faces, then the installed faces.
std::vector<Source> process_sources();

// This process's catalogue, built on first use.
const Catalog& catalog();

// "ZRF" followed by two lowercase hex digits per byte of family, 0, style.
std::string id(std::string_view family, std::string_view style);

// The first face with exactly that identifier.
const Face* face(const Catalog& catalog, std::string_view id);
const Face* face(std::string_view id);

// Whether the face maps every visible character of the text.
bool covers(const Face& face, std::string_view text);

// The face to draw the Arabic letters of a text with when the chosen face
// cannot; nothing when no substitute is needed or none is available.
const Face* arabic_fallback(const Catalog& catalog, std::string_view text,
                            std::string_view chosen_id);
const Face* arabic_fallback(std::string_view text, std::string_view chosen_id);

} // namespace quillery::fonts::document_fonts
