# One ctest entry per GoogleTest suite of a test program, instead of one per
# test: a process (and, for programs that draw, an X server) costs more than
# most tests, so the tests of a suite share one. Suites whose name ends in
# "FreshProcess" hold tests that need a process of their own (each says why
# beside it); they get one entry per test. With PACK_TESTS, short suites
# that follow each other are packed into one entry of at least that many
# tests, named "<prefix><first suite>..<last suite>" (the program runs any
# one suite with --gtest_filter=Suite.*).
#
# The suites are listed after each build of the program (as
# gtest_discover_tests does), into a file that ctest includes.
#
# ENVIRONMENT holds NAME=value settings every entry runs with, so that
# ctest in the build folder runs the tests as `make test` does.
#
# LONG names the suites that take long (up to a minute or two): ctest starts
# them first, so that a fresh build directory, which has no timings of
# earlier runs yet, does not end with one core on a long suite.
#
#   sylvo_add_suite_tests(<target> PREFIX <prefix> [LAUNCHER <program>]
#                         [PACK_TESTS <n>] [TIMEOUT <seconds>] [LONG <suite>...]
#                         [ENVIRONMENT <NAME=value>...])
set(_sylvo_suite_discover_script ${CMAKE_CURRENT_LIST_DIR}/suite_tests_discover.cmake)

function(sylvo_add_suite_tests target)
  cmake_parse_arguments(arg "" "PREFIX;LAUNCHER;PACK_TESTS;TIMEOUT" "LONG;ENVIRONMENT" ${ARGN})
  list(JOIN arg_LONG "," long)
  # A list cannot cross the command line whole: "|" stands for ";".
  list(JOIN arg_ENVIRONMENT "|" environment)
  if(NOT arg_PACK_TESTS)
    set(arg_PACK_TESTS 1)
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
            -DTEST_PROGRAM=$<TARGET_FILE:${target}>
            -DOUTPUT=${out}
            -DPREFIX=${arg_PREFIX}
            -DLAUNCHER=${arg_LAUNCHER}
            -DPACK_TESTS=${arg_PACK_TESTS}
            -DTIMEOUT=${arg_TIMEOUT}
            -DLONG=${long}
            -DENVIRONMENT=${environment}
            -DWORKING_DIRECTORY=${PROJECT_SOURCE_DIR}
            -P ${_sylvo_suite_discover_script}
    BYPRODUCTS ${out}
    VERBATIM)
  # ctest reads the list only when it exists, so that a program not yet built
  # leaves the others runnable.
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(WRITE ${include}
       "if(EXISTS \"${out}\")\n  include(\"${out}\")\nelse()\n  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()
