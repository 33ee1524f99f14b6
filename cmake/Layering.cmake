# orbivex_check_layering(MODULES folder...): fails the configure step when a
# target of a module folder links a library of a module that is not below it.
#
# MODULES lists the module folders lowest first; every target defined in a
# folder (or in one of its subfolders) belongs to that module. Call it after
# every folder has been added. Inside one module the libraries are layered by
# name: `<name>_logic` (no threads, no widgets) below the plain library, which
# is below `<name>_widgets`, and executables on top; a target may link only
# libraries of its own layer or below.
#
# Example: with MODULES platform head Tracker, orbivex_head linking
# orbivex_tracker stops the configure step with
#   Layering: orbivex_head (module head) links orbivex_tracker (module Tracker), which is not below it
function(orbivex_check_layering)
  cmake_parse_arguments(ARG "" "" "MODULES" ${ARGN})

  # Target -> module index, over each module folder and its subfolders.
  set(index 0)
  foreach(module IN LISTS ARG_MODULES)
    set(folders ${CMAKE_CURRENT_SOURCE_DIR}/${module})
    while(folders)
      list(POP_FRONT folders folder)
      if(NOT IS_DIRECTORY ${folder})
        continue()
      endif()
      get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
      foreach(target IN LISTS targets)
        set(module_of_${target} ${index})
        list(APPEND checked ${target})
      endforeach()
      get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
      list(APPEND folders ${children})
    endwhile()
    math(EXPR index "${index} + 1")
  endforeach()

  foreach(target IN LISTS checked)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    if(NOT links)
      continue()
    endif()
    _orbivex_layer_of(${target} own_layer)
    foreach(link IN LISTS links)
      # $<LINK_ONLY:name> and similar wrappers name the target last.
      string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" link "${link}")
      if(NOT DEFINED module_of_${link})
        continue()
      endif()
      set(own ${module_of_${target}})
      set(other ${module_of_${link}})
      list(GET ARG_MODULES ${own} own_name)
      list(GET ARG_MODULES ${other} other_name)
      if(other GREATER own)
        message(FATAL_ERROR "Layering: ${target} (module ${own_name}) links ${link} (module ${other_name}), "
                            "which is not below it. Modules, lowest first: ${ARG_MODULES}")
      endif()
      _orbivex_layer_of(${link} other_layer)
      if(other EQUAL own AND other_layer GREATER own_layer)
        message(FATAL_ERROR "Layering: ${target} links ${link}, a higher layer of module ${own_name} "
                            "(_logic, the plain library, _widgets, executables: lowest first)")
      endif()
    endforeach()
  endforeach()
endfunction()

# 0 for a `_logic` library, 2 for a `_widgets` one, 3 for an executable, 1 otherwise.
function(_orbivex_layer_of target out)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(${out} 3 PARENT_SCOPE)
  elseif(target MATCHES "_logic$")
    set(${out} 0 PARENT_SCOPE)
  elseif(target MATCHES "_widgets$")
    set(${out} 2 PARENT_SCOPE)
  else()
    set(${out} 1 PARENT_SCOPE)
  endif()
endfunction()
