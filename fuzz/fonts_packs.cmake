# Fuzz target of font packs: manifests from the input, loaded against a pack of
# fixed files.
quillery_fuzz_target(font_pack DEPS quillery::fonts)
