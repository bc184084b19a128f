# Fuzz target of the font service of drawing: a font dictionary with its
# embedded program, CMap, CIDToGIDMap or glyph procedures from the input.
quillery_fuzz_target(draw_font DEPS quillery::graphics)
