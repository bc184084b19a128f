// The interface's font definitions: Inter (static instances made at build
// time), JetBrains Mono for monospace text, then the built-in faces of the
// fonts library as per-script fallbacks (Arabic, Hebrew, Thai, CJK) and DejaVu
// Sans for symbols.
#pragma once

#include "gui_text/font_set.hpp"

namespace quillery::gui_text {

// The family of strong (semibold) interface text.
inline FontFamily strong_family() { return FontFamily::named("strong"); }

// The definitions, or what is missing: Inter must be there; the fallbacks are
// taken when their files are installed.
GuiTextResult<FontDefinitions> interface_font_definitions();

} // namespace quillery::gui_text
