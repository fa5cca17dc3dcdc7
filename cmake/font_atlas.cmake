# The UI font's distance atlas, baked at build time into
# ${CMAKE_BINARY_DIR}/assets/font/atlas.bin so that a start reads it instead of
# baking it. The game checks that it was made from the same font bytes and
# bakes the atlas itself when it was not (another font through $QUILLMOOR_FONT).
#
# QM_FONT_ATLAS_TOOL: a command that runs the baker (the desktop build's own
# program; the web build compiles one for the host). Target: font_atlas (part of ALL).

set(QUILLMOOR_FONT_FILE "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf"
    CACHE FILEPATH "The UI font (Debian's fonts-comfortaa)")
set(QM_FONT_ATLAS "${CMAKE_BINARY_DIR}/assets/font/atlas.bin")
add_custom_command(
  OUTPUT "${QM_FONT_ATLAS}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/assets/font"
  COMMAND ${QM_FONT_ATLAS_TOOL} "${QUILLMOOR_FONT_FILE}" "${QM_FONT_ATLAS}"
  DEPENDS ${QM_FONT_ATLAS_DEPENDS} "${QUILLMOOR_FONT_FILE}"
  COMMENT "Font atlas (tools/font_atlas.cpp)"
  VERBATIM)
add_custom_target(font_atlas ALL DEPENDS "${QM_FONT_ATLAS}")
if(TARGET quillmoor)
  add_dependencies(quillmoor font_atlas)
endif()
