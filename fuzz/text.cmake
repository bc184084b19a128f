# Fuzz targets of page text extraction: hostile page content through the text
# device, arrangement and logical order.
quillery_fuzz_target(text_page DEPS quillery::text)
