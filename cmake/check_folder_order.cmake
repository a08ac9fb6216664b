# cmake -DROOT=<tree> -DFOLDERS="a;b;c" -P check_folder_order.cmake
# Fails, naming the file and the include, when a source of a folder includes
# a header of a folder that comes after it in FOLDERS (bottom to top), and
# when a folder's CMakeLists.txt links the library (sylvo_<folder>) of such a
# folder. Only the folders' own sources are read; tests, benchmarks and fuzz
# targets stand above everything.
if(NOT DEFINED ROOT OR NOT DEFINED FOLDERS)
  message(FATAL_ERROR "usage: cmake -DROOT=<dir> -DFOLDERS=<list> -P check_folder_order.cmake")
endif()

set(rank 0)
foreach(folder IN LISTS FOLDERS)
  set(rank_of_${folder} ${rank})
  math(EXPR rank "${rank} + 1")
endforeach()

set(faults 0)
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE sources RELATIVE ${ROOT}
       ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.c)
  foreach(source IN LISTS sources)
    file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "\"([^\"/]+)/[^\"]*\"" include "${line}")
      set(target ${CMAKE_MATCH_1})
      if(DEFINED rank_of_${target} AND rank_of_${target} GREATER rank_of_${folder})
        message(SEND_ERROR "${source} includes ${include}: ${target}/ stands above ${folder}/")
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

foreach(folder IN LISTS FOLDERS)
  if(NOT EXISTS ${ROOT}/${folder}/CMakeLists.txt)
    continue()
  endif()
  file(READ ${ROOT}/${folder}/CMakeLists.txt text)
  string(REGEX MATCHALL "sylvo_[a-z_]+" names "${text}")
  foreach(name IN LISTS names)
    string(REGEX REPLACE "^sylvo_" "" target ${name})
    if(DEFINED rank_of_${target} AND rank_of_${target} GREATER rank_of_${folder})
      message(SEND_ERROR "${folder}/CMakeLists.txt links ${name}: ${target}/ stands above ${folder}/")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) or link(s) point up the folder order")
endif()
message(STATUS "folder order kept: ${FOLDERS}")
