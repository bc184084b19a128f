# Fuzz targets of the page render entry: whole pages rendered at a low
# resolution through the rasterising device, annotations included.
quillery_fuzz_target(render_page DEPS quillery::raster)
