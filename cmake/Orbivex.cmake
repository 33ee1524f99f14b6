# Shared build settings for every Orbivex target.
add_library(orbivex_options INTERFACE)
target_include_directories(orbivex_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(orbivex_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(ORBIVEX_WERROR)
  target_compile_options(orbivex_options INTERFACE -Werror)
endif()
if(ORBIVEX_SANITIZE)
  target_compile_options(orbivex_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(orbivex_options INTERFACE -fsanitize=address,undefined)
endif()
if(ORBIVEX_TSAN)
  if(ORBIVEX_SANITIZE OR ORBIVEX_FUZZ)
    message(FATAL_ERROR "ORBIVEX_TSAN cannot be combined with AddressSanitizer: use its own build folder")
  endif()
  target_compile_options(orbivex_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(orbivex_options INTERFACE -fsanitize=thread)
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

# Tests are named test_<module>_<area> after the folder of tests/ they live in
# (which mirrors the source tree) and labelled by kind, so that a kind runs alone
# (`ctest -L unit`):
#   unit     in-process tests of the libraries (the quick set)
#   process  tests that start the executables or run threads in real time
#   e2e      the executables against peers on pseudo-terminals
#   fuzz     libFuzzer targets (the ORBIVEX_FUZZ build)
# A test that starts threads of its own also carries the label `threads` (flag THREADS),
# so that the thread sanitizer build runs `-L "threads|process|e2e"`.
# The target tests-<label> builds what the tests of that label run, so that a build
# folder that runs some labels only (the thread sanitizer's) builds no more than they need.
foreach(label unit threads process e2e)
  add_custom_target(tests-${label})
endforeach()

# Every test works in a scratch folder of its own (its working folder; TMPDIR points
# there), so that two runs of the suite at once never meet: GoogleTest executables
# through their main (testkit/ScratchMain.cpp), every other test command through
# this launcher.
set(ORBIVEX_SCRATCH ${PROJECT_SOURCE_DIR}/testkit/scratch.sh)

# orbivex_test(name SOURCES ... LIBS ... [LABEL kind] [THREADS] [PROPERTIES ...]): a
# GoogleTest executable registered with CTest; LABEL defaults to unit.
function(orbivex_test name)
  cmake_parse_arguments(ARG "THREADS" "LABEL" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(ARG_THREADS)
    list(APPEND ARG_LABEL threads)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE orbivex_options GTest::gtest orbivex_test_main ${ARG_LIBS})
  foreach(label IN LISTS ARG_LABEL)
    add_dependencies(tests-${label} ${name})
  endforeach()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} TEST_LIST ${name}_TESTS PROPERTIES ${ARG_PROPERTIES})
  # The discovery flattens list values passed through PROPERTIES (a second label or
  # variable would be lost), so the lists are set after it, when CTest reads the tests.
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${script} "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABEL}\"\n"
       "    ENVIRONMENT \"ORBIVEX_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORBIVEX_BINARY_DIR=${PROJECT_BINARY_DIR}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# orbivex_qt_test(name SOURCES ... LIBS ... [THREADS]): a QtTest executable on the offscreen
# platform, labelled unit; the calling folder finds Qt6 with Widgets and Test.
function(orbivex_qt_test name)
  cmake_parse_arguments(ARG "THREADS" "" "SOURCES;LIBS" ${ARGN})
  set(labels unit)
  if(ARG_THREADS)
    list(APPEND labels threads)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE orbivex_options Qt6::Test ${ARG_LIBS})
  foreach(label IN LISTS labels)
    add_dependencies(tests-${label} ${name})
  endforeach()
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  add_test(NAME ${name} COMMAND ${ORBIVEX_SCRATCH} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORBIVEX_TRACE=stderr")
endfunction()

# orbivex_command_test(name LABEL kind [NEEDS target...] COMMAND ...): a test that runs a
# command, on the targets it NEEDS built; the caller sets its other properties.
function(orbivex_command_test name)
  cmake_parse_arguments(ARG "" "LABEL" "NEEDS;COMMAND" ${ARGN})
  add_test(NAME ${name} COMMAND ${ORBIVEX_SCRATCH} ${ARG_COMMAND})
  set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL})
  if(ARG_NEEDS)
    add_dependencies(tests-${ARG_LABEL} ${ARG_NEEDS})
  endif()
endfunction()

# `format` rewrites every source and header of ours with .clang-format,
# `format-check` only reports the files that differ (and fails): both run
# cmake/Format.cmake, which `scripts/test.sh format` runs without configuring.
# clang-tidy runs from `scripts/test.sh tidy`, which also covers the fuzz
# targets that only a clang build compiles.
add_custom_target(format COMMAND ${CMAKE_COMMAND} -DFIX=ON -P ${PROJECT_SOURCE_DIR}/cmake/Format.cmake)
add_custom_target(format-check COMMAND ${CMAKE_COMMAND} -P ${PROJECT_SOURCE_DIR}/cmake/Format.cmake)
