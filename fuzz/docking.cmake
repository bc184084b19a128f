quillery_fuzz_target(docking_json DEPS quillery::workspace)
