# The object store: opening a file (page count), an encrypted one with
# credentials from the input, walking every object with
# its streams decoded, and the page tree with page geometry.
quillery_fuzz_target(open DEPS quillery::cos quillery::model)
quillery_fuzz_target(walk DEPS quillery::cos quillery::model)
quillery_fuzz_target(page_tree DEPS quillery::cos quillery::model)
quillery_fuzz_target(open_encrypted DEPS quillery::cos)
