# Checks every source and header of the modules, the tests, the benchmarks and
# the test kit against .clang-format; with -DFIX=ON rewrites them
# instead. Script mode, from any folder and without a configured build:
#   cmake -P cmake/Format.cmake            lists the files that differ, fails
#   cmake -DFIX=ON -P cmake/Format.cmake   formats them in place
cmake_minimum_required(VERSION 3.25)
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
include(${CMAKE_CURRENT_LIST_DIR}/Modules.cmake)

set(patterns)
foreach(folder IN LISTS ORBIVEX_MODULES ITEMS tests bench testkit)
  list(APPEND patterns ${root}/${folder}/*.h ${root}/${folder}/*.cpp)
endforeach()
file(GLOB_RECURSE sources ${patterns})
list(SORT sources)

find_program(CLANG_FORMAT clang-format REQUIRED)
if(FIX)
  set(mode -i)
else()
  set(mode --dry-run --Werror)
endif()
execute_process(COMMAND ${CLANG_FORMAT} ${mode} ${sources} WORKING_DIRECTORY ${root} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "clang-format: the files above differ from .clang-format (cmake -DFIX=ON -P cmake/Format.cmake)")
endif()
