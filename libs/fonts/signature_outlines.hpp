// Typed signatures: the fonts a typed name may be drawn in (Latin or Arabic
// faces only) and the name's outlines in one of them, so that the signature
// looks the same everywhere and needs no font in the document.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/dorix.hpp"
#include "fonts/error.hpp"
#include "fonts/outlines.hpp"

namespace quillery::fonts::signature {

// A typed name is at most 256 characters ...
inline constexpr std::size_t MAX_NAME_CHARACTERS = 256;
// ... and its outline at most 262,144 points.
inline constexpr std::size_t MAX_SIGNATURE_POINTS = 262144;

struct SignatureFont {
    std::string id;
    std::string label;
    bool operator==(const SignatureFont&) const = default;
};

// The fonts offered: Dancing Script and Inter, then the built-in and installed
// faces that qualify.
std::vector<SignatureFont> signature_fonts();
// The offer for any faces, after the two built-in entries.
std::vector<SignatureFont> catalogue(std::span<const DorixFont> faces);
std::vector<SignatureFont> catalogue(std::span<const DorixFont* const> faces);

// "pack:" + family + ":" + style, "%" and ":" escaped in both.
std::string font_id(const DorixFont& face);

// Whether the face serves Arabic, or Latin without being a CJK face.
bool qualifies(const DorixFont& face);
// Whether the face qualifies and has the identifier.
bool selected_font(std::string_view id, const DorixFont& face);

// Whether every character is white space or an invisible format character.
bool invisible_text(std::string_view text);

// The name's outlines in the font of the identifier (em, baseline from x = 0),
// or a message for the user.
FontResult<ScriptOutline> signature_outline(std::string_view id, std::string_view name);

} // namespace quillery::fonts::signature
