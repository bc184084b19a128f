# Fuzz targets of the fonts component.
quillery_fuzz_target(cmap DEPS quillery::fonts)
