# Fuzz targets of the PostScript export: a page's content (in a document
# with resources of every kind and an annotation) or a whole file, written
# as PostScript and EPS, with the file's shape checked.
quillery_fuzz_target(postscript_export DEPS quillery::render)
