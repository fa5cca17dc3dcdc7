# UI sprites: every assets/ui/<name>.svg becomes ${CMAKE_BINARY_DIR}/assets/ui/<name>.png,
# the folder the game reads sprites from (QM_BUILD_ASSET_DIR "/ui"). Each PNG is twice the
# SVG's width and height, which are the sprite's size in canvas units, so sprites stay crisp
# on screens up to twice the 540 x 960 reference.
#
# Target: ui_sprites (part of ALL).

find_program(QM_RSVG_CONVERT rsvg-convert)
if(NOT QM_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert not found: it turns the UI art (assets/ui/*.svg) into sprites. "
                      "Install it with the Debian/Ubuntu package librsvg2-bin (apt-get install librsvg2-bin).")
endif()

set(QM_UI_SVG_DIR "${CMAKE_CURRENT_LIST_DIR}/../assets/ui")
get_filename_component(QM_UI_SVG_DIR "${QM_UI_SVG_DIR}" ABSOLUTE)
set(QM_UI_SPRITE_DIR "${CMAKE_BINARY_DIR}/assets/ui")
file(GLOB QM_UI_SVGS CONFIGURE_DEPENDS "${QM_UI_SVG_DIR}/*.svg")

set(QM_UI_SPRITES "")
foreach(svg ${QM_UI_SVGS})
  get_filename_component(name "${svg}" NAME_WE)
  set(png "${QM_UI_SPRITE_DIR}/${name}.png")
  add_custom_command(
    OUTPUT "${png}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${QM_UI_SPRITE_DIR}"
    COMMAND "${QM_RSVG_CONVERT}" --zoom=2 --format=png "--output=${png}" "${svg}"
    DEPENDS "${svg}"
    COMMENT "UI sprite ${name}.png"
    VERBATIM)
  list(APPEND QM_UI_SPRITES "${png}")
endforeach()

add_custom_target(ui_sprites ALL DEPENDS ${QM_UI_SPRITES})
# Running the game from the build tree needs its sprites.
if(TARGET quillmoor)
  add_dependencies(quillmoor ui_sprites)
endif()
