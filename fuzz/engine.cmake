# The engine: typed page selections, date formats, and the document record
# of a file as sessions open it.
quillery_fuzz_target(page_range DEPS quillery::engine)
quillery_fuzz_target(date_format DEPS quillery::engine)
quillery_fuzz_target(doc_record DEPS quillery::render)
