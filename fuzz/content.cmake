# Content streams: the operation reader with writing back, and inline images.
quillery_fuzz_target(content_ops DEPS quillery::content)
quillery_fuzz_target(inline_image DEPS quillery::content)
