# The linearization checker: any bytes, verdict and summary consistent.
quillery_fuzz_target(check_linearization DEPS quillery::cos)
