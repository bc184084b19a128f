# Image codecs: JPEG, JPEG 2000, JBIG2 and fax decoding of hostile data.
quillery_fuzz_target(dct DEPS quillery::filters)
quillery_fuzz_target(ccitt DEPS quillery::filters)
quillery_fuzz_target(jbig2 DEPS quillery::filters)
quillery_fuzz_target(jpx DEPS quillery::filters)
