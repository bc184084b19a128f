# Writes a C++ file holding text files as byte arrays and a lookup function by
# name: std::string_view NAMESPACE::FUNCTION(std::string_view name).
# Run as: cmake -DOUT=file.cpp -DDIR=folder -DNAMES=a;b -DNAMESPACE=ns -DFUNCTION=f -P this
# Each name stands for the file DIR/name.tsv.
set(body "// Generated from ${DIR}; do not edit.\n#include <string_view>\n\nnamespace ${NAMESPACE} {\nnamespace {\n")
set(lookup "")
foreach(name ${NAMES})
    string(MAKE_C_IDENTIFIER ${name} sym)
    file(READ ${DIR}/${name}.tsv hex HEX)
    string(LENGTH "${hex}" hex_len)
    math(EXPR size "${hex_len} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
    string(APPEND body "constexpr char TEXT_${sym}[] = {${bytes}0};\n")
    string(APPEND lookup "    if (name == \"${name}\") return {TEXT_${sym}, ${size}};\n")
endforeach()
string(APPEND body "} // namespace\n\nstd::string_view ${FUNCTION}(std::string_view name) {\n${lookup}    return {};\n}\n\n} // namespace ${NAMESPACE}\n")
file(WRITE ${OUT}.tmp "${body}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
