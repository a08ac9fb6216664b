# sylvo_library(<folder> [external link targets...])
# Builds every .cpp and .h of the calling folder (except main.cpp) into the
# static library sylvo_<folder>. New files are picked up at the next build;
# a folder without sources yet makes no library.
function(sylvo_library name)
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(NOT srcs)
    return()
  endif()
  add_library(sylvo_${name} STATIC ${srcs})
  target_include_directories(sylvo_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(SYLVO_SANITIZE)
    target_compile_options(sylvo_${name} PRIVATE -O1)
  endif()
  if(ARGN)
    target_link_libraries(sylvo_${name} PUBLIC ${ARGN})
  endif()
endfunction()
