# quillery_library(name [SOURCES ...] [DEPS ...] [PRIVATE_DEPS ...] [TEST_DEPS ...])
#
# Makes the static library quillery_<name> (alias quillery::<name>) from the
# sources of libs/<name> (every *.cpp that is not a test, unless SOURCES are
# given). Files named *_test.cpp in the same folder become the
# test executable quillery_<name>_tests, whose tests CTest discovers one by one.
# DEPS are the library's own link dependencies: other quillery:: libraries of a
# lower layer, and imported third-party targets.
function(quillery_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
    set(target quillery_${name})
    if(NOT ARG_SOURCES)
        file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
        list(FILTER ARG_SOURCES EXCLUDE REGEX "_test\\.cpp$")
    endif()
    if(NOT ARG_SOURCES)
        # A component whose first sources have not landed yet.
        add_library(${target} INTERFACE)
        add_library(quillery::${name} ALIAS ${target})
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/libs)
        target_link_libraries(${target} INTERFACE ${ARG_DEPS})
        return()
    endif()
    add_library(${target} STATIC ${ARG_SOURCES})
    if(NOT name STREQUAL "testing")
        # qbench and the fuzz targets link every library of the program.
        set_property(GLOBAL APPEND PROPERTY QUILLERY_LIBRARIES quillery::${name})
    endif()
    add_library(quillery::${name} ALIAS ${target})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/libs)
    target_compile_options(${target} PRIVATE ${QUILLERY_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})

    if(QUILLERY_TESTS AND NOT QUILLERY_FUZZ)
        file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
        if(tests)
            add_executable(${target}_tests ${tests})
            target_compile_options(${target}_tests PRIVATE ${QUILLERY_WARNINGS})
            target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS}
                quillery::testing GTest::gmock GTest::gtest_main)
            gtest_discover_tests(${target}_tests
                DISCOVERY_MODE PRE_TEST
                WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                PROPERTIES ENVIRONMENT "QUILLERY_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
        endif()
    endif()
endfunction()

# quillery_executable(name SOURCES ... DEPS ...)
function(quillery_executable name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${QUILLERY_WARNINGS})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# quillery_forbid_dependency(library dependency)
#
# Fails the configuration when quillery_<library> reaches `dependency` (an
# imported target such as PkgConfig::cairo) through its link dependencies,
# directly or through another library, or when one of its sources or headers
# includes a header named after it. Keeps a layer free of what only a higher
# layer may use.
function(quillery_forbid_dependency library dependency)
    set(pending quillery_${library})
    set(seen "")
    while(pending)
        list(POP_FRONT pending target)
        if(target IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${target})
        if(target STREQUAL dependency)
            message(FATAL_ERROR "quillery_${library} must not depend on ${dependency}")
        endif()
        if(NOT TARGET ${target})
            continue()
        endif()
        get_target_property(aliased ${target} ALIASED_TARGET)
        if(aliased)
            list(APPEND pending ${aliased})
            continue()
        endif()
        get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
        if(links)
            list(APPEND pending ${links})
        endif()
        get_target_property(type ${target} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(private_links ${target} LINK_LIBRARIES)
            if(private_links)
                list(APPEND pending ${private_links})
            endif()
        endif()
    endwhile()
    string(REGEX REPLACE "^.*::" "" header ${dependency})
    file(GLOB files ${PROJECT_SOURCE_DIR}/libs/${library}/*.cpp ${PROJECT_SOURCE_DIR}/libs/${library}/*.hpp)
    foreach(file ${files})
        file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*/)?${header}[-_./a-z0-9]*[>\"]")
        if(includes)
            message(FATAL_ERROR "${file} includes a ${header} header: ${includes}")
        endif()
    endforeach()
endfunction()
