# The linearized writer: every file that opens is either refused or written
# as bytes the linearization checker accepts.
quillery_fuzz_target(linearize_property DEPS quillery::cos)
