cmake_minimum_required(VERSION 3.22)
# cmake/check_layering.cmake must refuse each kind of bad include, naming the
# file and line, and accept a tree that keeps to the layering.
#   cmake -DCHECK=<check script> -DWORK=<scratch folder> -P tests/layering_test.cmake

# A small tree: an engine with an internal header and a gl/ with its own, and
# a game folder; every case adds one source file to it.
function(make_tree root)
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/src/platform/world.hpp" "#pragma once\n")
  file(WRITE "${root}/src/platform/internal/shapes.hpp" "#pragma once\n")
  file(WRITE "${root}/src/platform/gl/internal/shaders.hpp" "#pragma once\n")
  file(WRITE "${root}/src/economy/money_scr.hpp" "#pragma once\n#include \"platform/world.hpp\"\n")
  file(WRITE "${root}/src/platform/mesh.cpp" "#include \"internal/shapes.hpp\"\n")
  file(WRITE "${root}/src/platform/gl/renderer.cpp"
    "#include \"internal/shaders.hpp\"\n#include \"../internal/shapes.hpp\"\n#include \"platform/world.hpp\"\n")
endfunction()

# name | file added | its text | what the check must say (empty: it must pass)
set(cases
  "engine_includes_game|src/platform/camera.cpp|// the view\\n#include \"economy/money_scr.hpp\"\\n|src/platform/camera.cpp:2: the engine includes game code"
  "engine_climbs_out|src/platform/gl/ui.cpp|#include \"../../economy/money_scr.hpp\"\\n|src/platform/gl/ui.cpp:1: the engine includes game code"
  "engine_reaches_app|src/platform/log.cpp|#include \"app/options.hpp\"\\n|src/platform/log.cpp:1: the engine includes game code"
  "game_includes_engine_internal|src/economy/money_scr.cpp|#include \"platform/internal/shapes.hpp\"\\n|src/economy/money_scr.cpp:1: \"platform/internal/shapes.hpp\" is internal to src/platform/"
  "engine_includes_gl_internal|src/platform/ui.cpp|#include \"gl/internal/shaders.hpp\"\\n|src/platform/ui.cpp:1: \"gl/internal/shaders.hpp\" is internal to src/platform/gl/"
  "test_includes_internal|tests/boats/lane_test.cpp|\\n\\n#include \"platform/gl/internal/shaders.hpp\"\\n|tests/boats/lane_test.cpp:3: \"platform/gl/internal/shaders.hpp\" is internal to src/platform/gl/"
  "layering_kept|src/economy/money_scr.cpp|#include \"economy/money_scr.hpp\"\\n#include \"platform/world.hpp\"\\n|")

set(failures 0)
foreach(row IN LISTS cases)
  string(REPLACE "|" ";" cols "${row}")
  list(GET cols 0 name)
  list(GET cols 1 path)
  list(GET cols 2 body)
  list(LENGTH cols ncols)
  set(expect "")
  if(ncols GREATER 3)
    list(GET cols 3 expect)
  endif()
  string(REPLACE "\\n" "\n" body "${body}")
  set(root "${WORK}/${name}")
  make_tree("${root}")
  file(WRITE "${root}/${path}" "${body}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect STREQUAL "")
    if(NOT rc EQUAL 0)
      message(SEND_ERROR "${name}: a tree that keeps the layering was refused:\n${err}")
      math(EXPR failures "${failures} + 1")
    endif()
  else()
    string(FIND "${err}" "${expect}" at)
    if(rc EQUAL 0 OR at LESS 0)
      message(SEND_ERROR "${name}: expected a refusal with \"${expect}\", got exit ${rc}:\n${err}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} layering case(s) failed")
endif()
