# The PDF writer: every file that opens saves (full rewrite and incremental
# update) to bytes that reopen without repair and with the same page count.
quillery_fuzz_target(roundtrip DEPS quillery::cos quillery::model)
