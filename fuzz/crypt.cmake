# The Standard security handler's authentication, over Encrypt dictionary
# values and passwords taken from the input.
quillery_fuzz_target(standard_auth DEPS quillery::crypt)
