# Fuzz targets of the application shell: the control channel's request lines
# and their dispatch (no window), and the command line.
quillery_fuzz_target(control_request DEPS quillery::ui)
quillery_fuzz_target(command_line DEPS quillery::ui)
