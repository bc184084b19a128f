# Fuzz targets of font programs that users and documents bring: the embedding
# gate, names and subsets.
quillery_fuzz_target(subset DEPS quillery::fonts)
