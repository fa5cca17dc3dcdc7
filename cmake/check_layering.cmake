cmake_minimum_required(VERSION 3.22)
# The layering of the sources, checked on every build (qm_engine depends on it):
#  - the engine (src/platform) includes nothing of the game: no header of
#    src/progress, economy, upgrades, boats, ships, tutorial, ads, audio,
#    scenery, game or app, by path or by a "../" way out of src/platform;
#  - a header in some folder's internal/ is included only from inside that
#    folder: src/platform/internal/ by the engine, src/platform/gl/internal/
#    by gl/ alone.
# Run as a script:  cmake -DROOT=<source tree> -P cmake/check_layering.cmake
# Every broken rule is one line "file:line: what"; the run fails if any is.
if(NOT ROOT)
  message(FATAL_ERROR "check_layering: pass -DROOT=<source tree>")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
set(engine "${ROOT}/src/platform")
set(game_folders progress economy upgrades boats ships tutorial ads audio scenery game app)
list(JOIN game_folders "|" game_alt)

file(GLOB_RECURSE sources LIST_DIRECTORIES false
  "${ROOT}/src/*.cpp" "${ROOT}/src/*.hpp" "${ROOT}/tests/*.cpp" "${ROOT}/tests/*.hpp"
  "${ROOT}/bench/*.cpp" "${ROOT}/bench/*.hpp")

# Where an include of `file` lands: next to the file, else under src/ (the one
# include root of the project's own headers). Empty when neither exists.
function(resolve file inc out)
  get_filename_component(dir "${file}" DIRECTORY)
  foreach(base "${dir}" "${ROOT}/src")
    get_filename_component(p "${base}/${inc}" ABSOLUTE)
    if(EXISTS "${p}")
      set(${out} "${p}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

set(problems "")
foreach(file IN LISTS sources)
  file(READ "${file}" text)
  string(REGEX MATCHALL "(^|\n)[ \t]*#[ \t]*include[ \t]*\"[^\"\n]+\"" lines "${text}")
  if(NOT lines)
    continue()
  endif()
  file(RELATIVE_PATH rel "${ROOT}" "${file}")
  string(FIND "${file}" "${engine}/" in_engine)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.*\"([^\"]+)\"$" "\\1" inc "${line}")
    # The line number, for the message: newlines before the include.
    string(FIND "${text}" "${line}" at)
    string(SUBSTRING "${text}" 0 ${at} before)
    string(REGEX MATCHALL "\n" breaks "${before}\n")
    list(LENGTH breaks n)
    string(REGEX MATCH "^\n" leading "${line}")
    if(leading)
      math(EXPR n "${n} + 1")
    endif()
    resolve("${file}" "${inc}" target)
    if(in_engine EQUAL 0)
      string(REGEX REPLACE "^(\\.\\./)+" "" bare "${inc}")
      if(bare MATCHES "^(${game_alt})/")
        list(APPEND problems "${rel}:${n}: the engine includes game code: \"${inc}\"")
        continue()
      endif()
      string(FIND "${target}" "${engine}/" target_in_engine)
      if(target AND NOT target_in_engine EQUAL 0)
        file(RELATIVE_PATH trel "${ROOT}" "${target}")
        list(APPEND problems "${rel}:${n}: the engine includes ${trel}, which is outside src/platform")
        continue()
      endif()
    endif()
    string(FIND "${target}" "/internal/" cut REVERSE)
    if(cut GREATER 0)
      string(SUBSTRING "${target}" 0 ${cut} owner)
      string(FIND "${file}" "${owner}/" inside)
      if(NOT inside EQUAL 0)
        file(RELATIVE_PATH orel "${ROOT}" "${owner}")
        list(APPEND problems "${rel}:${n}: \"${inc}\" is internal to ${orel}/")
      endif()
    endif()
  endforeach()
endforeach()

if(problems)
  foreach(p IN LISTS problems)
    message(NOTICE "${p}")
  endforeach()
  list(LENGTH problems count)
  message(FATAL_ERROR "check_layering: ${count} include(s) break the layering")
endif()
