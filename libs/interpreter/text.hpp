// Text showing in the interpreter: fonts from Tf and ExtGState entries, the
// Helvetica fallback of Tj and TJ, glyph placement and advance, the render
// modes as the device sees them, and the text clip that ET pushes.
#pragma once

#include <string_view>

#include "cos/object.hpp"
#include "interpreter/context.hpp"
#include "interpreter/device.hpp"

namespace quillery::interpreter {

// Td: text line matrix = translate(tx, ty) × text line matrix; text matrix =
// text line matrix.
void move_text_line(graphics::TextState& text, double tx, double ty);

// Loads the font of a Font resource entry (as written) through the
// document's font cache; a font that cannot be loaded leaves the state
// without a font. Sets the size.
void set_font_from_entry(const cos::Object& entry, float size, Context& context);
// Installs the standard font Helvetica (the size is left alone).
void install_default_font(Context& context);

// Shows a string with the state's font: nothing without one.
void show_text(std::string_view bytes, Context& context, Device& device);
// TJ: numbers move the text matrix, strings are shown.
void show_text_array(const cos::Array& elements, Context& context, Device& device);
// ET: pushes the accumulated text clip (when it holds a line or curve) and
// empties it.
void end_text(Context& context, Device& device);

} // namespace quillery::interpreter
