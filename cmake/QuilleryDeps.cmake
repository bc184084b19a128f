# Every third-party library comes from a Debian 12 package (scripts/deps).
# Each is found once here; libraries link the imported targets they need.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json REQUIRED)

if(QUILLERY_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()
if(QUILLERY_BENCH AND NOT QUILLERY_FUZZ)
    find_package(benchmark REQUIRED)
endif()
find_package(ICU REQUIRED COMPONENTS uc i18n data)

# Fonts: FreeType reads font programs; the fonts tests check our own table
# reader against it.
find_package(Freetype REQUIRED)
pkg_check_modules(lcms2 REQUIRED IMPORTED_TARGET lcms2) # ICC colour (graphics)
find_package(harfbuzz REQUIRED) # shaping (harfbuzz::harfbuzz) and subsetting (harfbuzz::subset)

# Rendering: cairo image surfaces rasterise; the image codecs decode DCT,
# JPX and JBIG2 stream data (CCITT fax is our own).
pkg_check_modules(cairo REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(libjpeg REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(openjp2 REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(jbig2dec REQUIRED IMPORTED_TARGET jbig2dec)

# Interface text: Dear ImGui's draw lists receive our shaped text; the glyph
# atlas is an OpenGL texture.
pkg_check_modules(imgui REQUIRED IMPORTED_TARGET imgui)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
