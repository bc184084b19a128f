# The reading-colours preferences value (JSON from the settings file).
quillery_fuzz_target(reading_colors DEPS quillery::render)
