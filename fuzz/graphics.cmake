# Fuzz targets of the graphics component: functions (every type, calculator
# programs especially) and colour spaces built from objects in the input.
quillery_fuzz_target(function DEPS quillery::graphics)
quillery_fuzz_target(colorspace DEPS quillery::graphics)
