// The Japanese faces that page rendering substitutes for Japanese fonts a
// document names without embedding them. Records are the font catalogue's
// (built-in table, then installed packs) and live until the process ends.
//
// The interface lists of dorix.hpp put the Gothic faces first; this list
// keeps the catalogue's own order, which is what the renderer's fallback to
// "the first face" relies on.
#pragma once

#include "fonts/dorix.hpp"

namespace quillery::fonts::japanese {

// The first built-in face always, then every other built-in face tagged
// "Jpan", in table order, then every installed face tagged "Jpan" in
// catalogue order. Never empty while the built-in table is not.
FaceList ui_japanese_fonts(const FaceSources& sources);
FaceList ui_japanese_fonts();

// The face for Japanese document text: the first fitting built-in face, else
// the first fitting installed face, else nullptr.
const DorixFont* document_japanese_font(const FaceSources& sources);
const DorixFont* document_japanese_font();

} // namespace quillery::fonts::japanese
