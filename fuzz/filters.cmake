# Stream filters: the chain runner over every decoder, and the predictors.
quillery_fuzz_target(filter_chain DEPS quillery::filters)
quillery_fuzz_target(predictors DEPS quillery::filters)
