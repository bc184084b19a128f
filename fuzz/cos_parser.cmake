# The object lexer and parser, over arbitrary object syntax and indirect objects.
quillery_fuzz_target(parser DEPS quillery::cos)
