# Fuzz targets of the page interpreter: the typed content-operator reader,
# whose windowed reading must agree with one reading of the whole input.
quillery_fuzz_target(operators DEPS quillery::graphics)
