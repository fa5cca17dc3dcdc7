# Sound effects: tools/make_sounds.py synthesises every clip into
# ${CMAKE_BINARY_DIR}/assets/sounds/<name>.wav, the folder the game reads clips
# from (QM_BUILD_ASSET_DIR "/sounds"). The clips are the tool's output only:
# nothing of them is committed. sounds.txt, the tool's list of what it wrote,
# stands for the whole set.
#
# Target: sounds (part of ALL).

find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(FATAL_ERROR "python3 not found: it synthesises the game's sound effects (tools/make_sounds.py). "
                      "Install it with the Debian/Ubuntu package python3.")
endif()

set(QM_SOUND_TOOL "${CMAKE_CURRENT_LIST_DIR}/../tools/make_sounds.py")
get_filename_component(QM_SOUND_TOOL "${QM_SOUND_TOOL}" ABSOLUTE)
set(QM_SOUND_DIR "${CMAKE_BINARY_DIR}/assets/sounds")

add_custom_command(
  OUTPUT "${QM_SOUND_DIR}/sounds.txt"
  COMMAND "${Python3_EXECUTABLE}" "${QM_SOUND_TOOL}" "${QM_SOUND_DIR}"
  DEPENDS "${QM_SOUND_TOOL}"
  COMMENT "Sound effects (tools/make_sounds.py)"
  VERBATIM)

add_custom_target(sounds ALL DEPENDS "${QM_SOUND_DIR}/sounds.txt")
# Running the game from the build tree needs its sounds.
if(TARGET quillmoor)
  add_dependencies(quillmoor sounds)
endif()
