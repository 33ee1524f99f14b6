# Shared build settings for every Orbivex target.
add_library(orbivex_options INTERFACE)
target_include_directories(orbivex_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(orbivex_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(ORBIVEX_SANITIZE)
  target_compile_options(orbivex_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(orbivex_options INTERFACE -fsanitize=address,undefined)
endif()
if(ORBIVEX_FUZZ)
  target_compile_options(orbivex_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(orbivex_options INTERFACE -fsanitize=address,undefined)
endif()

# orbivex_library(name SOURCES ... LIBS ...): one static library of a module folder.
function(orbivex_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC orbivex_options ${ARG_LIBS})
endfunction()

# orbivex_test(name SOURCES ... LIBS ...): a GoogleTest executable registered with CTest.
function(orbivex_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE orbivex_options GTest::gtest GTest::gtest_main ${ARG_LIBS})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "ORBIVEX_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORBIVEX_BINARY_DIR=${PROJECT_BINARY_DIR}" ${ARG_PROPERTIES})
endfunction()
