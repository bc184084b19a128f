# Fuzz targets of the document-font half of the fonts component: embedded font
# programs read, measured and patched.
quillery_fuzz_target(font_program DEPS quillery::fonts quillery::cos)
