# Fuzz target of image decoding and drawing: an image dictionary and its data
# decoded as raster and mask and drawn by the rasterising device.
quillery_fuzz_target(image_decode DEPS quillery::raster)
