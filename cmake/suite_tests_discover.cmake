# Lists the suites of one GoogleTest program and writes the ctest entries
# for them (see SuiteTests.cmake). Run after each build of the program.
# In: TEST_PROGRAM, OUTPUT, PREFIX, LAUNCHER (may be empty), MAX_TESTS,
# TIMEOUT, WORKING_DIRECTORY, LONG (suites started first, comma separated).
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

macro(add_entry name filter count)
  string(APPEND content
    "add_test([==[${name}]==] ${command} [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] TIMEOUT ${TIMEOUT}")
  if(suite IN_LIST long_suites)
    string(APPEND content " COST 1000")
  endif()
  # A suite passes when its tests pass or skip; a lone test that skips is
  # shown as skipped.
  if(${count} EQUAL 1)
    string(APPEND content " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\] 1 test]==]")
  endif()
  string(APPEND content ")\n")
endmacro()

foreach(suite IN LISTS suites)
  list(LENGTH tests_${suite} count)
  if(suite MATCHES "FreshProcess$")
    foreach(test IN LISTS tests_${suite})
      add_entry("${PREFIX}${suite}.${test}" "${suite}.${test}" 1)
    endforeach()
  elseif(count LESS_EQUAL MAX_TESTS)
    add_entry("${PREFIX}${suite}" "${suite}.*" ${count})
  else()
    # Parts of MAX_TESTS tests, in the order listed.
    set(part 1)
    set(filter)
    set(in_part 0)
    foreach(test IN LISTS tests_${suite})
      if(filter)
        string(APPEND filter ":")
      endif()
      string(APPEND filter "${suite}.${test}")
      math(EXPR in_part "${in_part} + 1")
      if(in_part EQUAL MAX_TESTS)
        add_entry("${PREFIX}${suite}#${part}" "${filter}" ${in_part})
        math(EXPR part "${part} + 1")
        set(filter)
        set(in_part 0)
      endif()
    endforeach()
    if(in_part GREATER 0)
      add_entry("${PREFIX}${suite}#${part}" "${filter}" ${in_part})
    endif()
  endif()
endforeach()

file(WRITE ${OUTPUT} "${content}")
