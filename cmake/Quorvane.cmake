# Shared helpers for the project's targets.

find_package(GTest REQUIRED)
include(GoogleTest)
find_package(benchmark REQUIRED)

# quorvane_add_test(<name> SOURCES ... LIBS ... [GUI] [OWN_MAIN])
# One GoogleTest executable; its tests are registered with CTest as "<name>.<Suite>.<Test>",
# so `ctest -R <name>` selects them. GUI tests run on the offscreen platform. OWN_MAIN: the
# sources bring their own main() (for example one that creates the QApplication first).
function(quorvane_add_test name)
    cmake_parse_arguments(T "GUI;OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name}_test ${T_SOURCES})
    target_link_libraries(${name}_test PRIVATE ${T_LIBS} GTest::gtest GTest::gmock quorvane_test_home)
    # Each test process moves to a home folder of its own (tests/support/test_home.h); a group
    # with its own main() calls testing_support::IsolateTestHome() itself.
    if(NOT T_OWN_MAIN)
        target_link_libraries(${name}_test PRIVATE quorvane_test_main)
    endif()
    target_compile_definitions(${name}_test PRIVATE
        QUORVANE_SHARED_TESTDATA="${QUORVANE_SHARED_TESTDATA}"
        QUORVANE_TEST_DATA="${QUORVANE_TEST_DATA}")
    # Each group's SysConfig.ini and profile live in a folder of its own, made at configure time.
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/test-home/${name}")
    set(env "QUORVANE_HOME=${CMAKE_BINARY_DIR}/test-home/${name}")
    if(T_GUI)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    # Parameterised tests keep the names their suites give each case; the printed parameter
    # values (raw bytes of the case structs) stay out of the ctest names.
    gtest_discover_tests(${name}_test
        TEST_PREFIX "${name}."
        NO_PRETTY_TYPES
        NO_PRETTY_VALUES
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "${env}")
endfunction()

# quorvane_add_bench(<name> SOURCES ... LIBS ...): a Google Benchmark program, never run by ctest.
function(quorvane_add_bench name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
    target_compile_definitions(${name} PRIVATE
        QUORVANE_SHARED_TESTDATA="${QUORVANE_SHARED_TESTDATA}"
        QUORVANE_TEST_DATA="${QUORVANE_TEST_DATA}")
endfunction()

# quorvane_add_fuzzer(<name> SOURCES ... LIBS ...)
# The sources define LLVMFuzzerTestOneInput. With QUORVANE_FUZZ=ON (clang) this builds a libFuzzer
# target; in every build it also builds <name>_replay and a ctest "fuzz.<name>" that feeds it each
# file of fuzz/corpus/<name>/, so a crash found once stays fixed.
function(quorvane_add_fuzzer name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    set(corpus "${CMAKE_SOURCE_DIR}/fuzz/corpus/${name}")
    add_executable(${name}_replay ${F_SOURCES} "${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp")
    target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
    add_test(NAME fuzz.${name} COMMAND ${name}_replay "${corpus}")
    if(QUORVANE_FUZZ)
        add_executable(${name}_fuzzer ${F_SOURCES})
        target_link_libraries(${name}_fuzzer PRIVATE ${F_LIBS})
        target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
    endif()
endfunction()
