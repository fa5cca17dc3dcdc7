cmake_minimum_required(VERSION 3.22)
# The committed scene files are what the scene generators write: a layout
# change made in tools/ but not regenerated (or a hand edit of a generated
# file) fails here, naming the file.
#   cmake -DPYTHON=<python3> -DSOURCE=<source tree> -DWORK=<scratch folder> -P tests/scene_files_test.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# generator | the files it writes, comma-separated
set(generators
  "make_game_scene.py|game.json,scenes.json"
  "make_title_scene.py|title.json")

set(stale "")
foreach(row IN LISTS generators)
  string(FIND "${row}" "|" bar)
  string(SUBSTRING "${row}" 0 ${bar} tool)
  math(EXPR rest "${bar} + 1")
  string(SUBSTRING "${row}" ${rest} -1 outputs)
  string(REPLACE "," ";" outputs "${outputs}")
  # The art-preview switches must not leak into the comparison.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=QM_SHOW_ALL --unset=QM_CRESCENT_WEIGHT --unset=QM_NO_TUTORIAL_SCR
            ${PYTHON} ${SOURCE}/tools/${tool} --out ${WORK}
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tools/${tool} failed (exit ${rc}):\n${err}")
  endif()
  foreach(out IN LISTS outputs)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${out} ${SOURCE}/assets/scenes/${out}
      RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
      list(APPEND stale "assets/scenes/${out} differs from what tools/${tool} writes: run python3 tools/${tool}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(stale)
  foreach(line IN LISTS stale)
    message(NOTICE "${line}")
  endforeach()
  message(FATAL_ERROR "committed scene files are out of date")
endif()
