# Shows that the folder-order check catches an upward include and an upward
# link and passes downward ones, on a scratch tree in WORK.
set(check ${CMAKE_CURRENT_LIST_DIR}/check_folder_order.cmake)
set(folders "low;high")

function(run_check expect_ok expect_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} "-DFOLDERS=${folders}" -P ${check}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "check failed on a clean tree:\n${out}${err}")
  endif()
  if(NOT expect_ok AND rc EQUAL 0)
    message(FATAL_ERROR "check passed an upward include or link:\n${out}${err}")
  endif()
  if(expect_text AND NOT "${out}${err}" MATCHES "${expect_text}")
    message(FATAL_ERROR "check did not name the fault (${expect_text}):\n${out}${err}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/low/a.h "#pragma once\n#include <cstdio>\n#include \"low/b.h\"\n")
file(WRITE ${WORK}/low/b.h "#pragma once\n")
file(WRITE ${WORK}/high/c.cpp "#include \"low/a.h\"\n#include \"high/c.h\"\n#include \"tests/x.h\"\n")
file(WRITE ${WORK}/high/c.h "#pragma once\n")
file(WRITE ${WORK}/low/CMakeLists.txt "sylvo_library(low Qt6::Gui)\n")
file(WRITE ${WORK}/high/CMakeLists.txt "sylvo_library(high sylvo_low)\n")
run_check(TRUE "")

file(WRITE ${WORK}/low/CMakeLists.txt "sylvo_library(low Qt6::Gui)\ntarget_link_libraries(sylvo_low PUBLIC sylvo_high)\n")
run_check(FALSE "low/CMakeLists.txt links sylvo_high: high/ stands above low/")
file(WRITE ${WORK}/low/CMakeLists.txt "sylvo_library(low Qt6::Gui)\n")

file(APPEND ${WORK}/low/b.h "  #  include \"high/c.h\"\n")
run_check(FALSE "low/b.h includes \"high/c.h\"")
file(REMOVE_RECURSE ${WORK})
