# quillery_library(name SOURCES ... [DEPS ...] [TEST_DEPS ...])
#
# Makes the static library quillery_<name> (alias quillery::<name>) from the
# sources of libs/<name>. Files named *_test.cpp in the same folder become the
# test executable quillery_<name>_tests, whose tests CTest discovers one by one.
# DEPS are the library's own link dependencies: other quillery:: libraries of a
# lower layer, and imported third-party targets.
function(quillery_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
    set(target quillery_${name})
    add_library(${target} STATIC ${ARG_SOURCES})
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
