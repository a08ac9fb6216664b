# Lists the suites of one GoogleTest program and writes the ctest entries
# for them (see SuiteTests.cmake). Run after each build of the program.
# In: TEST_PROGRAM, OUTPUT, PREFIX, LAUNCHER (may be empty), PACK_TESTS,
# TIMEOUT, WORKING_DIRECTORY, LONG (suites started first, comma separated),
# ENVIRONMENT (NAME=value settings, "|" separated; may be empty).
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${TEST_PROGRAM} --gtest_list_tests
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE errors
                RESULT_VARIABLE result
                TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_PROGRAM} --gtest_list_tests failed (${result}):\n${errors}")
endif()

# "Suite." lines, each followed by its "  Test" lines; parameterised ones
# carry a "  # ..." remark that is not part of the name.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "  #.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(tests_${suite})
  elseif(line MATCHES "^  ([^ ]+)$" AND DEFINED suite)
    list(APPEND tests_${suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT suites)
  message(FATAL_ERROR "${TEST_PROGRAM} lists no test")
endif()

set(content "# Written by suite_tests_discover.cmake after each build of ${TEST_PROGRAM}.\n")
set(command)
if(LAUNCHER)
  set(command "[==[${LAUNCHER}]==] ")
endif()
string(APPEND command "[==[${TEST_PROGRAM}]==]")

string(REPLACE "," ";" long_suites "${LONG}")
string(REPLACE "|" ";" environment "${ENVIRONMENT}")

# An entry; first: started before the others (a long suite).
macro(add_entry name filter count first)
  string(APPEND content
    "add_test([==[${name}]==] ${command} [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] TIMEOUT ${TIMEOUT}")
  if(${first})
    string(APPEND content " COST 1000")
  endif()
  if(environment)
    string(APPEND content " ENVIRONMENT [==[${environment}]==]")
  endif()
  # A suite passes when its tests pass or skip; a lone test that skips is
  # shown as skipped.
  if(${count} EQUAL 1)
    string(APPEND content " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\] 1 test]==]")
  endif()
  string(APPEND content ")\n")
endmacro()

# Suites are packed, in the order listed, into entries of at least
# PACK_TESTS tests; long suites and FreshProcess tests stand alone.
set(pack_name)
set(pack_last)
set(pack_filter)
set(pack_count 0)
macro(flush_pack)
  if(pack_count GREATER 0)
    set(name "${PREFIX}${pack_name}")
    if(NOT pack_last STREQUAL pack_name)
      string(APPEND name "..${pack_last}")
    endif()
    add_entry("${name}" "${pack_filter}" ${pack_count} FALSE)
  endif()
  set(pack_name)
  set(pack_filter)
  set(pack_count 0)
endmacro()

foreach(suite IN LISTS suites)
  list(LENGTH tests_${suite} count)
  if(suite MATCHES "FreshProcess$")
    foreach(test IN LISTS tests_${suite})
      add_entry("${PREFIX}${suite}.${test}" "${suite}.${test}" 1 FALSE)
    endforeach()
  elseif(suite IN_LIST long_suites)
    add_entry("${PREFIX}${suite}" "${suite}.*" ${count} TRUE)
  else()
    if(NOT pack_name)
      set(pack_name "${suite}")
    else()
      string(APPEND pack_filter ":")
    endif()
    set(pack_last "${suite}")
    string(APPEND pack_filter "${suite}.*")
    math(EXPR pack_count "${pack_count} + ${count}")
    if(pack_count GREATER_EQUAL PACK_TESTS)
      flush_pack()
    endif()
  endif()
endforeach()
flush_pack()

file(WRITE ${OUTPUT} "${content}")
