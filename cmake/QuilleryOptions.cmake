# Compiler flags shared by every target of the tree.

# Warnings for our own code only; third-party headers come in as SYSTEM.
set(QUILLERY_WARNINGS -Wall -Wextra)

if(QUILLERY_SANITIZE OR QUILLERY_FUZZ)
    set(QUILLERY_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    add_compile_options(${QUILLERY_SAN_FLAGS})
    add_link_options(-fsanitize=address,undefined)
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
        # Sanitized tests at -O0 are needlessly slow; -O1 keeps stacks readable.
        add_compile_options(-O1)
    endif()
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12's -Wmaybe-uninitialized and -Wstringop-* misfire on std::expected/optional
    # at -O1 and above; they are not part of -Wall -Wextra's intent for us.
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-maybe-uninitialized>)
endif()

if(QUILLERY_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "QUILLERY_FUZZ needs clang (configure with CXX=clang++-19)")
    endif()
    # Coverage instrumentation for every library; the fuzz targets add the driver.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    # Some seventy test, fuzz and tool executables each carry the debug information of
    # the static libraries they link; compressed, a build tree needs a third of the disk.
    add_link_options(-Wl,--compress-debug-sections=zlib)
endif()
