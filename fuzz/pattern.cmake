# Fuzz target of pattern paints: shadings and patterns built from objects in
# the input, prepared for device boxes under transforms from the input,
# sampled, asked for native gradients and cut into mesh triangles; tiling
# cells planned into tiles.
quillery_fuzz_target(shading DEPS quillery::raster)
