# Fuzz targets of the page interpreter: the typed content-operator reader,
# whose windowed reading must agree with one reading of the whole input.
quillery_fuzz_target(operators DEPS quillery::graphics)
# The interpreter over arbitrary page content with resources of every kind,
# including procedures, cells and soft masks run as the rasterising device
# runs them.
quillery_fuzz_target(interpret DEPS quillery::interpreter)
